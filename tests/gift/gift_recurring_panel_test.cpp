// The renewal panel of a recurring gift: store-managed renewals open the store's page, the
// backend's store refusal opens the page it names, only https addresses open, a renewal that
// cannot be cancelled has no cancel control, and unknown states read as pending.
#include "features/gift/gift_recurring_panel.h"

#include <gtest/gtest.h>

#include "features/gift/gift_ui.h"
#include "settings/settings_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Drives the renewal panel of one gift on a fake backend and a fake URL launcher. The builder here
// makes a paid subscription gift with id 31, so the panel's cancel request goes to
// /gifts/31/recurring/cancel, and two paid periods for the count text. The fixture mounts the
// panel and collects what its two callbacks deliver. Each test then taps the cancel control and
// compares launched addresses, sent requests, messages and recorded clicks.
Gift recurringGift(std::string provider, std::string status, bool cancelable,
                   std::string manageUrl = {}) {
  Gift g;
  g.id = 31;
  g.status = "paid";
  g.billing = "subscription";
  g.recurring = GiftRecurring{.provider = std::move(provider),
                              .status = std::move(status),
                              .periodsPaid = 2,
                              .cancelable = cancelable,
                              .manageUrl = std::move(manageUrl)};
  return g;
}

class GiftRecurringPanelTest : public SettingsTest {
 protected:
  GiftRecurringPanelTest() { signInAs("C-1001"); }
  // Replaces the whole tree, so one test can show several gifts in turn. The gift is captured by
  // value because the route builder runs after this call and may run again.
  void show(Gift gift, bool compact = false) {
    tester.pumpWidget(SizedBox(0, 0));  // a fresh navigator shows the new panel
    tester.pumpWidget(Navigator(
        {.routes = {{"/",
                     [this, gift, compact](BuildContext&, const RouteSettings&) {
                       return Builder([this, gift, compact](BuildContext& c) {
                         // Points the fixture's home context at the panel's route, below the
                         // navigator, so that navigation from it finds this navigator.
                         home = &c;
                         return Widget(Align(
                             {.alignment = Alignment::topLeft(),
                              .child = SizedBox(
                                  420, 400,
                                  Column({MakeGiftRecurringPanel(
                                      {.gift = gift,
                                       .onChanged = [this](const Gift& g) { changed.push_back(g); },
                                       .onMessage =
                                           [this](const std::string& m) { messages.push_back(m); },
                                       .compact = compact})}))}));
                       });
                     }}},
         .root = true}));
    settle();
  }
  // Counts the recorded cancel events, which are separate from the requests that reach the
  // backend.
  size_t clicks() { return propsOf("gift_recurring_cancel_clicked").size(); }

  // Both lists grow over a whole test, also across several show() calls, so a test that waits for
  // a new entry must clear them first.
  std::vector<Gift> changed;
  std::vector<std::string> messages;
};

TEST_F(GiftRecurringPanelTest, AStoreManagedRenewalWithAnAddressOpensItWithoutADialog) {
  show(recurringGift("googleplay", "active", true, "https://play.example.test/subs"));
  EXPECT_NE(tester.textOf(Key("gift-recurring-hint")).find("Google Play"), std::string::npos);
  tester.tap(Key("gift-recurring-cancel"));
  settle();
  EXPECT_FALSE(shows("gift-recurring-cancel-dialog"));
  // Opening an address finishes asynchronously, so the test polls for it instead of checking right
  // after the tap.
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty(); }));
  EXPECT_EQ(platform.urls->launched, std::vector<std::string>{"https://play.example.test/subs"});
  EXPECT_EQ(clicks(), 1u);
  // With an address at hand the store does the cancelling; the backend is not asked, yet the click
  // is recorded.
  EXPECT_TRUE(backend->requests("POST", "/gifts/31/recurring/cancel").empty());
}

TEST_F(GiftRecurringPanelTest, TheStoreRefusalOpensTheStoreAndOtherAnswersComeBack) {
  // The gift carries no address in this test, so the only one the panel can open is the manage_url
  // inside the refusal's data.
  backend->on("POST", "/gifts/31/recurring/cancel",
              FakeResponse::json(409, {{"error_code", "gift_recurring_store_managed"},
                                       {"message", "Managed by the store"},
                                       {"data", {{"manage_url", "https://apps.example.test/m"}}}}));
  show(recurringGift("apple", "active", true));
  tester.tap(Key("gift-recurring-cancel"));
  settle();
  ASSERT_TRUE(shows("gift-recurring-cancel-dialog")) << "no address: ask first";
  tester.tap(Key("gift-recurring-confirm"));
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty(); }));
  EXPECT_EQ(platform.urls->launched.front(), "https://apps.example.test/m");
  EXPECT_EQ(clicks(), 2u) << "once before the request, once when opening";

  // This answer replaces the refusal for the same path, so the second attempt on the same panel
  // succeeds. The refusal has left the cancel control in place, which is what makes another tap
  // possible.
  backend->on(
      "POST", "/gifts/31/recurring/cancel",
      FakeResponse::success({{"id", 31},
                             {"status", "paid"},
                             {"recurring", {{"provider", "apple"}, {"status", "canceled"}}}}));
  tester.tap(Key("gift-recurring-cancel"));
  settle();
  tester.tap(Key("gift-recurring-confirm"));
  ASSERT_TRUE(until([&] { return !changed.empty(); }));
  // The gift handed to onChanged carries the status from the backend's answer, not the "active"
  // the panel was shown with.
  EXPECT_EQ(changed[0].recurring->status, "canceled");
  EXPECT_EQ(messages.back(), tr("gift_recurring_canceled_toast"));

  // Kept: nothing sent, nothing recorded.
  const size_t sent = backend->requests("POST", "/gifts/31/recurring/cancel").size();
  tester.tap(Key("gift-recurring-cancel"));
  settle();
  tester.tap(Key("gift-recurring-keep"));
  settle();
  EXPECT_EQ(backend->requests("POST", "/gifts/31/recurring/cancel").size(), sent);
}

TEST_F(GiftRecurringPanelTest, OnlyHttpsAddressesOpen) {
  // One custom scheme, one relative path with no scheme at all, and one script address: each must
  // fail the https test in its own way.
  for (const char* address : {"foo://x", "store/subs", "javascript:alert(1)"}) {
    // Without clearing, a message from the previous address would satisfy the wait below before
    // this round's tap had any effect.
    platform.urls->launched.clear();
    messages.clear();
    show(recurringGift("apple", "active", true, address));
    tester.tap(Key("gift-recurring-cancel"));
    ASSERT_TRUE(until([&] { return !messages.empty(); })) << address;
    // A rejected address ends in a message that names the store, so the user still learns where to
    // cancel.
    EXPECT_EQ(messages.back(), tr("gift_recurring_store_hint", {{"store", "App Store"}}));
    EXPECT_TRUE(platform.urls->launched.empty()) << address;
  }
}

TEST_F(GiftRecurringPanelTest, CancelControlsStatesAndHints) {
  // Compact mode drops the hint but keeps the state chip; the missing cancel control depends on
  // cancelable alone, so it is the same in both modes.
  for (const bool compact : {false, true}) {
    show(recurringGift("gateway", "active", false), compact);
    EXPECT_FALSE(shows("gift-recurring-cancel")) << compact;
    EXPECT_TRUE(shows("gift-recurring-chip"));
    EXPECT_EQ(shows("gift-recurring-hint"), !compact);
  }
  // "paused" is not a state the panel knows. Its chip falls back to the pending text in amber,
  // while the hint stays the one for an active renewal.
  show(recurringGift("gateway", "paused", true));
  EXPECT_EQ(tester.colorOf(byText(tr("gift_recurring_state_pending"))), gift_palette::amber);
  EXPECT_EQ(tester.textOf(Key("gift-recurring-hint")), tr("gift_recurring_active_hint"));
  // The count comes from the two paid periods set by recurringGift.
  EXPECT_EQ(tester.textOf(Key("gift-recurring-periods")),
            tr("gift_recurring_periods_paid", {{"count", "2"}}));
  // A canceled renewal gets its own hint even when the backend still marks it as cancelable.
  show(recurringGift("gateway", "canceled", true));
  EXPECT_EQ(tester.textOf(Key("gift-recurring-hint")), tr("gift_recurring_canceled_hint"));
}

}  // namespace
}  // namespace quelvo::testing
