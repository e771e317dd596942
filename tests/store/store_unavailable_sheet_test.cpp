// The store-unavailable sheet: the site variant and the pay-here variant, what each action
// records and hands on, and the order of closing and calling back.
#include "widgets/store_unavailable_sheet.h"

#include "../telemetry/telemetry_fixture.h"
#include "foundation/app_id.h"
#include "localization/translations.h"
#include "services/my_purch/my_purch.h"
#include "testing/widget_tester.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

// Shows the sheet over a one-page root navigator and checks both the widgets and the telemetry
// that reaches the backend. Signing in and installing the store module come before the navigator
// is pumped, so events have an account and shared products are recognised from the first sheet on.
class StoreSheet : public TelemetryTest {
 protected:
  void SetUp() override {
    TelemetryTest::SetUp();
    signIn("42");
    MyPurch::install();
    NavigatorOptions o;
    o.root = true;
    // The sheet is pushed as a route on top of this page, so with the sheet closed canPop is false
    // again.
    o.routes["/"] = [](BuildContext&, const RouteSettings&) { return Text("page"); };
    t.pumpWidget(Navigator(std::move(o)));
  }
  void TearDown() override {
    // The tree is emptied before the base fixture is torn down, so that no sheet outlives the
    // services it uses.
    t.pumpWidget(SizedBox(0, 0));
    TrialOfferAnalytics::setSharedProductTest({});
    TelemetryTest::TearDown();
  }
  BuildContext& ctx() { return rootNavigator()->context(); }
  bool sheetShown() const { return t.exists(Key("store-unavailable-sheet")); }

  // Every purchase event delivered so far, by name.
  std::vector<nlohmann::ordered_json> sent(size_t count) {
    // The count alone is not enough: a delivery still in flight could bring more events.
    auto arrived = [&] {
      return receivedEvents().size() >= count && !TrialOfferAnalytics::_deliveryInFlight();
    };
    // The events are queued through the real loop; the fake clock moves on until they are sent.
    EXPECT_TRUE(until([&] {
      if (arrived()) return true;
      clock.advance(std::chrono::seconds(1));
      return false;
    }));
    // The events are read again after settling, so one that exceeds the count is returned too and
    // fails the caller's check of the exact size.
    settle();
    std::vector<nlohmann::ordered_json> out;
    for (const auto& e : receivedEvents()) out.push_back(e);
    return out;
  }

  // Sharing the fixture's clock means that advancing it moves the sheet's animations and the event
  // delivery together.
  WidgetTester t{&clock};
};

TEST_F(StoreSheet, TheSiteVariant) {
  const std::string shared = std::string(kAppId) + ".shared.sub.month";
  // The null callback selects the site variant. The task is kept here to show that it completes
  // once the sheet has closed.
  Task<void> shown = showStoreUnavailableSheet(ctx(), {"Card", "Crypto"}, nullptr, {}, shared,
                                               "https://example.invalid/sign-in");
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown());
  EXPECT_TRUE(t.findText(tr("store_unavailable_title", {{"store", "Google Play"}})));
  EXPECT_TRUE(t.findText(tr("store_unavailable_step_signin")));
  EXPECT_TRUE(t.findText(tr("store_unavailable_step_back")));
  EXPECT_TRUE(t.findText("Card"));
  EXPECT_FALSE(t.exists(Key("store-unavailable-pay-in-app")));
  EXPECT_FALSE(t.exists(Key("store-unavailable-help")));
  t.tap(Key("store-unavailable-close"));
  t.pumpAndSettle();
  EXPECT_FALSE(sheetShown());
  // The sheet is gone from the tree before its task has to be complete, so the remaining work is
  // run first.
  clock.runUntilIdle();
  EXPECT_TRUE(shown.done());

  // Opening the site closes the sheet whatever the launcher answers (none here).
  (void)showStoreUnavailableSheet(ctx(), {"Card"}, nullptr, {}, shared,
                                  "https://example.invalid/sign-in");
  t.pumpAndSettle();
  t.tap(Key("store-unavailable-open-site"));
  EXPECT_TRUE(until([&] {
    t.pumpAndSettle();
    return !sheetShown();
  }));

  // Three events for two sheets: shown, shown, site opened. Closing with the button records
  // nothing of its own.
  const auto events = sent(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["name"], "store_unavailable_site_opened");
  EXPECT_EQ(events[2]["props"]["detail"], "Google Play");
  EXPECT_EQ(events[0]["name"], "store_unavailable_shown");
  EXPECT_EQ(events[0]["props"]["reason"], "open_site");
  EXPECT_EQ(events[0]["props"]["detail"], "Google Play");
  EXPECT_EQ(events[0]["props"]["vpn_tier"], "shared");
}

TEST_F(StoreSheet, PayingHere) {
  std::vector<std::optional<std::string>> paid;
  std::vector<bool> openWhenPaid;
  // Notes for each payment which code was handed over and whether a route was still open at that
  // moment.
  StorePayHere payHere = [&paid, &openWhenPaid](std::optional<std::string> code) {
    paid.push_back(std::move(code));
    openWhenPaid.push_back(rootNavigator()->canPop());  // the sheet's route is gone already
    return readyTask();
  };
  (void)showStoreUnavailableSheet(ctx(), {"Card"}, payHere, {{"sbp", "SBP"}, {"card", "Card"}}, "",
                                  "https://example.invalid/sign-in");
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown());
  EXPECT_FALSE(t.findText(tr("store_unavailable_step_signin")));
  EXPECT_TRUE(t.findText(tr("store_unavailable_inapp_title", {{"store", "Google Play"}})));
  // A method's own button passes its code, here "sbp"; the general button tapped on the second
  // sheet passes no code.
  t.tap(Key("store-unavailable-pay-sbp"));
  t.pumpAndSettle();
  clock.runUntilIdle();
  EXPECT_FALSE(sheetShown());
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(paid[0], "sbp");

  (void)showStoreUnavailableSheet(ctx(), {"Card"}, payHere, {{"sbp", "SBP"}}, "",
                                  "https://example.invalid/sign-in");
  t.pumpAndSettle();
  t.tap(Key("store-unavailable-pay-in-app"));
  t.pumpAndSettle();
  clock.runUntilIdle();
  ASSERT_EQ(paid.size(), 2u);
  EXPECT_EQ(paid[1], std::nullopt);
  // Both payments began with the sheet's route already removed, so whatever the callback opens is
  // not closed along with the sheet.
  EXPECT_EQ(openWhenPaid, (std::vector<bool>{false, false}));

  const auto events = sent(4);
  ASSERT_EQ(events.size(), 4u);
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"store_unavailable_shown", "store_unavailable_pay_in_app",
                                      "store_unavailable_shown", "store_unavailable_pay_in_app"}));
  // The reason has two roles: on the shown event it names the variant, on the payment event the
  // chosen method.
  EXPECT_EQ(events[0]["props"]["reason"], "pay_in_app");
  EXPECT_EQ(events[1]["props"]["reason"], "sbp");
  // With no method chosen the key is left out, not sent empty.
  EXPECT_FALSE(events[3]["props"].contains("reason"));
  EXPECT_EQ(events[1]["props"]["product_id"], "");
  // An empty product id is recorded as it is and falls into the personal tier.
  EXPECT_EQ(events[1]["props"]["vpn_tier"], "personal");
}

}  // namespace
}  // namespace quelvo::testing
