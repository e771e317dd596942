// The redeem page on the fake backend: the public card and its retries, a signed-out claim
// through sign-in, the preview's answers, the location step and the activation loop on the fake
// clock, and what each way out does with the pending code.
#include "features/gift/gift_redeem_page.h"

#include <gtest/gtest.h>

#include <atomic>

#include "features/gift/gift_links.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "services/purchased_service_intent.h"
#include "settings/settings_fixture.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "utils/plan_duration_label.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Walks the gift redeem page from the public card through claim, sign-in and preview to the
// location step and the activation request. The fixture installs working answers for the card, the
// preview and the country list; a test replaces just the answer it is about, before the step that
// asks for it. Requests, recorded events and the stored pending code are the evidence, and they
// pile up over a test, so counts cover all earlier visits as well. Activation retries run on a
// fake clock that the tests move by hand.
constexpr const char* kRedeemCode = "ABCDEFGHIJKLMNOP";
const std::string kCardPath = std::string("/gifts/card/") + kRedeemCode;
const std::string kPreviewPath = std::string("/gifts/redeem/") + kRedeemCode;

// Builds an available three-month card; keys in extra replace the defaults or are added to them.
// The spaces around the sender's name are deliberate: the headline must show "Bob".
json redeemCard(json extra = json::object()) {
  json card = {{"term_months", 3},
               {"state", "available"},
               {"sender_name", "  Bob "},
               {"recipient_name", "Ann"},
               {"expires_at", "2027-06-01T00:00:00Z"}};
  card.update(extra);
  return card;
}

// The id doubles as the location and gives the pricing entry its id, so "de-2" is priced as
// "p-de-2".
json redeemPackage(const std::string& id, const std::string& city, const std::string& cityName) {
  return {{"id", id},
          {"location", id},
          {"city_id", city},
          {"city_names", json::array({{{"lang", "en"}, {"name", cityName}}})},
          {"pricing", json::array({{{"id", "p-" + id}}})},
          {"ready", 1}};
}

// Germany (recommended, two cities, Berlin by default), Finland (one city).
json redeemCountries(bool recommended = true) {
  return json::array({{{"id", "7"},
                       {"names", json::array({{{"lang", "en"}, {"name", "Germany"}}})},
                       {"recommended", recommended},
                       {"default_package_id", "de-2"},
                       {"packages", json::array({redeemPackage("de-1", "fra", "Frankfurt"),
                                                 redeemPackage("de-2", "ber", "Berlin")})}},
                      {{"id", "fi"},
                       {"names", json::array({{{"lang", "en"}, {"name", "Finland"}}})},
                       {"default_package_id", "fi-1"},
                       {"packages", json::array({redeemPackage("fi-1", "hel", "Helsinki")})}}});
}

// Takes the place of the login page so that a test can end sign-in itself, with or without a
// result, by popping from the captured context.
struct LoginStandIn {
  // Null until the page is built. It keeps its value after the page closes, so a test that opens
  // sign-in twice must clear it, or the second wait passes at once.
  static inline BuildContext* at = nullptr;
  static Widget page() {
    return Builder([](BuildContext& c) {
      at = &c;
      return Widget(SizedBox(1, 1));
    });
  }
};

class GiftRedeemPageTest : public SettingsTest {
 protected:
  GiftRedeemPageTest() {
    // The reset comes before the hook is set, so it cannot undo it.
    GiftRedeemPage::resetForTest();
    // Counts list refreshes and completes at once. The hook is static and captures this fixture,
    // so it must not be called after the fixture is gone.
    GiftRedeemPage::refreshVpnList = [this] {
      ++refreshes;
      return readyTask();
    };
    LoginStandIn::at = nullptr;
    pages().add(kLoginPageRoute, &LoginStandIn::page);
    backend->on("GET", kCardPath, FakeResponse::success(redeemCard()));
    backend->on("GET", kPreviewPath, FakeResponse::success(redeemCard({{"own_gift", false}})));
    backend->on("GET", "/packages/full-list", FakeResponse::success(redeemCountries()));
  }
  ~GiftRedeemPageTest() override { GiftRedeemPage::resetForTest(); }

  // Opens the page and waits until the card has loaded or failed. The task is spawned, not
  // awaited, so the test can act while the page is open. A failed ASSERT in here ends only this
  // helper; the calling test runs on.
  void openRedeem(const std::string& code = kRedeemCode) {
    spawn(pages().open(*home, kGiftRedeemRoute, GiftRedeemArgs{code}), "redeem");
    settle();
    ASSERT_TRUE(until([&] { return !shows("gift-redeem-loading"); }));
  }
  // Reads the stored code to its end by polling the task. An empty result means no code is kept.
  std::optional<std::string> pendingCode() {
    auto reading = GiftLinks::instance().pending();
    until([&] { return reading.done(); });
    return reading.get();
  }
  // Stores the code as if a link had left it, so a test can prove that success removes it.
  void keepPending() {
    auto saving = GiftLinks::instance().setPending(kRedeemCode, false);
    until([&] { return saving.done(); });
  }
  // Signed in, past the claim, on the location step.
  void toLocation() {
    // Signing in first makes the page load the preview on its own. The claim is tapped only after
    // that request has been seen, and the last wait also covers the country list, so callers start
    // with loading finished.
    signInAs("C-1001");
    openRedeem();
    ASSERT_TRUE(until([&] { return !backend->requests("GET", kPreviewPath).empty(); }));
    settle();
    tester.tap(Key("gift-redeem-claim"));
    settle();
    ASSERT_TRUE(until(
        [&] { return shows("gift-redeem-activate") && !shows("gift-redeem-countries-loading"); }));
  }
  size_t redeems() { return backend->requests("POST", "/gifts/redeem").size(); }

  int refreshes = 0;
};

TEST_F(GiftRedeemPageTest, AFailedCardRetriesAndIsReportedOnce) {
  backend->on("GET", "/gifts/card/short1", FakeResponse::refusal(404, "no", "gift_not_found"));
  signInAs("C-1001");
  openRedeem("short1");
  EXPECT_EQ(tester.textOf(Key("gift-redeem-load-error")), tr("gift_err_gift_not_found"));
  const auto asked = backend->requests("GET", "/gifts/card/short1");
  ASSERT_EQ(asked.size(), 1u) << "a code that does not normalise is asked for as received";
  EXPECT_FALSE(asked[0].header("Authorization")) << "the public card carries no account";
  // The first load is one request and each retry adds one, so round i expects i + 2: two requests
  // after the first tap, four after the third.
  for (int i = 0; i < 3; ++i) {
    tester.tap(Key("gift-redeem-retry"));
    settle();
    ASSERT_TRUE(
        until([&] { return backend->requests("GET", "/gifts/card/short1").size() == i + 2u; }));
    // The button has to be back before the next round can tap it.
    ASSERT_TRUE(until([&] { return shows("gift-redeem-retry"); }));
  }
  // Four failed loads leave one view event, and its state is the backend's error code.
  EXPECT_EQ(propsOf("gift_card_viewed", {"state"}),
            (std::vector<json>{{{"state", "gift_not_found"}}}));
}

TEST_F(GiftRedeemPageTest, TheCardShowsItsStateAndOnlyAnAvailableOneIsClaimed) {
  // "strange" stands for a state the page does not know: it gets the general refusal text and no
  // claim control, so an unknown state is never claimable.
  const std::pair<const char*, const char*> states[] = {
      {"activated", "gift_err_gift_already_activated"},
      {"expired", "gift_err_gift_expired"},
      {"unpaid", "gift_err_gift_unpaid"},
      {"strange", "gift_err_cannot_activate"}};
  for (const auto& [state, text] : states) {
    backend->on("GET", kCardPath, FakeResponse::success(redeemCard({{"state", state}})));
    openRedeem();
    EXPECT_TRUE(shows("gift-redeem-status")) << state;
    EXPECT_TRUE(tester.exists(byText(tr(text)))) << state;
    EXPECT_FALSE(shows("gift-redeem-claim")) << state;
    // Closes the page so that the next openRedeem starts fresh and asks for the card again under
    // the changed answer.
    navigatorOf(*home)->pop();
    settle();
  }
  backend->on("GET", kCardPath, FakeResponse::success(redeemCard()));
  openRedeem();
  EXPECT_EQ(tester.textOf(Key("gift-redeem-headline")),
            tr("gift_redeem_headline_from", {{"name", "Bob"}}));
  EXPECT_TRUE(shows("gift-redeem-valid-until"));
  EXPECT_TRUE(shows("gift-redeem-sign-in-hint"));
  EXPECT_TRUE(backend->requests("GET", kPreviewPath).empty()) << "signed out: no preview";
}

TEST_F(GiftRedeemPageTest, ASignedOutClaimSignsInAndGoesOn) {
  openRedeem();
  tester.tap(Key("gift-redeem-claim"));
  settle();
  ASSERT_TRUE(until([&] { return LoginStandIn::at != nullptr; }));
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  EXPECT_EQ(pendingCode(), kRedeemCode);
  // The account must be in place before the login page closes, because the claim goes on as soon
  // as it gets the result.
  signInAs("C-1001");
  // The true result is what tells the claim that sign-in succeeded; a pop without a result counts
  // as giving up.
  navigatorOf(*LoginStandIn::at)->pop(std::any(true));
  settle();
  ASSERT_TRUE(until([&] { return shows("gift-redeem-activate"); }));
  // Signed out, no preview was sent, so this single request belongs to the resumed claim. Its
  // own_gift answer is what the click event carries.
  EXPECT_EQ(backend->requests("GET", kPreviewPath).size(), 1u);
  EXPECT_EQ(propsOf("gift_claim_clicked", {"own_gift"}),
            (std::vector<json>{{{"own_gift", false}}}));
}

TEST_F(GiftRedeemPageTest, AnAbandonedSignInKeepsTheCodeAndCountsOneClick) {
  openRedeem();
  tester.tap(Key("gift-redeem-claim"));
  settle();
  ASSERT_TRUE(until([&] { return LoginStandIn::at != nullptr; }));
  navigatorOf(*LoginStandIn::at)->pop();
  settle();
  // One event with no own_gift at all: without a preview the page cannot know whose gift it is, so
  // it leaves the property out instead of sending false.
  EXPECT_EQ(propsOf("gift_claim_clicked", {"own_gift"}), (std::vector<json>{json::object()}));
  EXPECT_EQ(pendingCode(), kRedeemCode);
  EXPECT_TRUE(backend->requests("GET", kPreviewPath).empty());

  // A pop of the page while the claim's sign-in is open above it keeps the code too.
  LoginStandIn::at = nullptr;
  tester.tap(Key("gift-redeem-claim"));
  settle();
  ASSERT_TRUE(until([&] { return LoginStandIn::at != nullptr; }));
  // Removes the login page and the redeem page together, which is not the same as the user closing
  // the redeem page.
  navigatorOf(*home)->popUntilFirst();
  settle();
  EXPECT_EQ(pendingCode(), kRedeemCode);

  // Closing clears it.
  openRedeem();
  tester.tap(Key("gift-redeem-later"));
  settle();
  ASSERT_TRUE(until([&] { return !shows("gift-redeem-page"); }));
  EXPECT_EQ(pendingCode(), std::nullopt);
}

TEST_F(GiftRedeemPageTest, ThePreviewDecidesWhetherTheClaimGoesOn) {
  // can_activate null: stopped with the reason's text; an own gift: only a confirmation goes on.
  backend->on("GET", kPreviewPath,
              FakeResponse::success(
                  redeemCard({{"can_activate", nullptr}, {"reason", "gift_already_activated"}})));
  signInAs("C-1001");
  openRedeem();
  // Waits for the preloaded preview so that the claim meets a known answer.
  ASSERT_TRUE(until([&] { return !backend->requests("GET", kPreviewPath).empty(); }));
  settle();
  tester.tap(Key("gift-redeem-claim"));
  settle();
  ASSERT_TRUE(until([&] { return shows("gift-redeem-error"); }));
  EXPECT_TRUE(tester.exists(byText(tr("gift_err_gift_already_activated"))));
  EXPECT_FALSE(shows("gift-redeem-activate"));
  navigatorOf(*home)->pop();
  settle();

  backend->on("GET", kPreviewPath,
              FakeResponse::success(redeemCard({{"can_activate", true}, {"own_gift", true}})));
  openRedeem();
  // The log still holds the first visit's requests, so a check for a non-empty log would pass at
  // once; the higher count waits for the reopened page's own preview.
  ASSERT_TRUE(until([&] { return backend->requests("GET", kPreviewPath).size() >= 3u; }));
  settle();
  tester.tap(Key("gift-redeem-claim"));
  settle();
  ASSERT_TRUE(until([&] { return shows("gift-own-dialog"); }));
  // Declining leaves the card as it was, so the claim can be tapped again and asks again.
  tester.tap(Key("gift-own-cancel"));
  settle();
  EXPECT_TRUE(shows("gift-redeem-claim"));
  tester.tap(Key("gift-redeem-claim"));
  settle();
  ASSERT_TRUE(until([&] { return shows("gift-own-dialog"); }));
  tester.tap(Key("gift-own-ok"));
  settle();
  ASSERT_TRUE(until([&] { return shows("gift-redeem-activate"); }));
  const auto clicks = propsOf("gift_claim_clicked", {"own_gift"});
  ASSERT_GE(clicks.size(), 2u);
  // The flag is true before the dialog is answered, since the event takes it from the preview.
  EXPECT_EQ(clicks.back(), (json{{"own_gift", true}}))
      << "known at once from the preloaded preview";
}

TEST_F(GiftRedeemPageTest, TheLocationStepPreselectsAndBackKeepsTheSelection) {
  toLocation();
  // Nothing has been tapped yet: Germany comes from the recommended flag and Berlin from
  // default_package_id "de-2", although Frankfurt is first in the list.
  const std::string germany = tr("gift_activate_in", {{"place", "Germany, Berlin"}});
  EXPECT_TRUE(tester.exists(byText(germany))) << "two cities: country and city";
  tester.tap(Key("country-fi"));
  settle();
  EXPECT_TRUE(tester.exists(byText(tr("gift_activate_in", {{"place", "Finland"}}))))
      << "one city: the country alone";
  EXPECT_EQ(propsOf("gift_country_selected", {"group_id"}),
            (std::vector<json>{{{"group_id", "fi"}}}));
  tester.tap(Key("country-7"));
  settle();
  // The id arrived as the text "7" and leaves as the number 7, while "fi" stays text.
  EXPECT_EQ(propsOf("gift_country_selected", {"group_id"}).back(), (json{{"group_id", 7}}))
      << "a numeric id goes as a number";

  // The system back action returns to the card and keeps the selection.
  navigatorOf(*home)->maybePop();
  settle();
  EXPECT_TRUE(shows("gift-redeem-claim"));
  EXPECT_TRUE(shows("gift-redeem-page"));
  tester.tap(Key("gift-redeem-claim"));
  settle();
  ASSERT_TRUE(until([&] { return shows("gift-redeem-activate"); }));
  EXPECT_TRUE(tester.exists(byText(germany)));
}

TEST_F(GiftRedeemPageTest, NoRecommendedCountryLeavesActivateDisabled) {
  backend->on("GET", "/packages/full-list", FakeResponse::success(redeemCountries(false)));
  // toLocation waits only for the activate control to be shown, not enabled, so it also works with
  // nothing selected.
  toLocation();
  EXPECT_TRUE(tester.exists(byText(tr("gift_activate_pick"))));
  EXPECT_FALSE(tester.isEnabled(Key("gift-redeem-activate")));
  // A plain pop closes the whole page even from the location step, whereas maybePop lets the page
  // step back to the card.
  navigatorOf(*home)->pop();
  settle();
  // An empty list is a successful answer with nothing to choose from, and the page shows it as an
  // unavailable location with a retry.
  backend->on("GET", "/packages/full-list", FakeResponse::success(json::array()));
  toLocation();
  EXPECT_EQ(tester.textOf(Key("gift-redeem-countries-error")),
            tr("gift_err_gift_location_unavailable"));
  EXPECT_TRUE(shows("gift-redeem-countries-retry"));
}

TEST_F(GiftRedeemPageTest, ElevenPendingAnswersThenSuccessReachDone) {
  // Static, so the handler can use it without a capture; the reset below is then needed because
  // the value outlives one run of the test.
  static std::atomic<int> tries{0};
  tries = 0;
  backend->on("POST", "/gifts/redeem", [](const fakes::FakeRequest&) {
    if (++tries <= 11) return FakeResponse::refusal(409, "wait", "gift_activation_pending");
    return FakeResponse::success(
        {{"term_months", 3}, {"paid_until", "2027-03-28T00:00:00Z"}, {"service_id", 4242}});
  });
  // The intent is shared by the whole process, so a service left by another test could otherwise
  // satisfy the check near the end.
  PurchasedServiceIntent::resetForTest();
  keepPending();
  toLocation();
  tester.tap(Key("gift-redeem-activate"));
  const auto started = clock.now();
  // Time moves on in small steps until each next try: each pause is the full 5 s.
  for (size_t i = 1; i <= 11; ++i) {
    ASSERT_TRUE(until([&] { return redeems() == i; })) << i;
    // Each poll moves the fake clock by 100 ms, so a 5 s pause takes about 50 polls. Small steps
    // let the page schedule its next pause before much more time has gone by.
    ASSERT_TRUE(until([&] {
      clock.advance(std::chrono::milliseconds(100));
      return redeems() == i + 1;
    })) << i;
  }
  ASSERT_TRUE(until([&] { return shows("gift-redeem-done-title"); }));
  // Eleven pauses of 5 s lie between twelve tries: 11 * 5 = 55 s. The bound is a minimum because
  // polling may advance the clock a little further.
  EXPECT_GE(clock.now() - started, std::chrono::seconds(55));
  EXPECT_EQ(redeems(), 12u);
  const json body = backend->requests("POST", "/gifts/redeem")[0].json();
  // Only the first body is checked. Its place is the untouched preselection: group 7 as a number,
  // and "ber" from the default package.
  EXPECT_EQ(body, (json{{"code", kRedeemCode}, {"group_id", 7}, {"city_id", "ber"}}));
  EXPECT_TRUE(shows("gift-redeem-done-until"));
  // The VPN list is refreshed once, on success, not once per try.
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(pendingCode(), std::nullopt);
  // Home selects the gift's VPN as one just bought.
  EXPECT_EQ(PurchasedServiceIntent::instance().pendingFor(
                MyAPI::_accessTokenOwner(MyAPI::_accessToken())),
            std::optional<std::string>("4242"));
  tester.tap(Key("gift-redeem-to-vpns"));
  settle();
  EXPECT_FALSE(shows("gift-redeem-page"));
}

TEST_F(GiftRedeemPageTest, TwelvePendingAnswersEndOnTheLocationStep) {
  backend->on("POST", "/gifts/redeem",
              FakeResponse::refusal(409, "wait", "gift_activation_pending"));
  toLocation();
  tester.tap(Key("gift-redeem-activate"));
  // Twelve tries is the limit. In rounds 1 to 11 the wait ends with another request; in round 12
  // no thirteenth comes and the error ends it.
  for (size_t i = 1; i <= 12; ++i) {
    ASSERT_TRUE(until([&] { return redeems() == i; })) << i;
    // While tries remain, a pending answer stays hidden from the user.
    EXPECT_FALSE(shows("gift-redeem-error"));
    ASSERT_TRUE(until([&] {
      clock.advance(std::chrono::milliseconds(100));
      return redeems() == i + 1 || shows("gift-redeem-error");
    })) << i;
  }
  EXPECT_TRUE(shows("gift-redeem-error"));
  EXPECT_TRUE(tester.exists(byText(tr("gift_err_gift_activation_pending"))));
  EXPECT_EQ(redeems(), 12u);

  // Location unavailable: back on the step with the selection; another failure: the card.
  backend->on("POST", "/gifts/redeem",
              FakeResponse::refusal(409, "gone", "gift_location_unavailable"));
  tester.tap(Key("gift-redeem-activate"));
  // Thirteen is the twelve pending tries plus this one: an unavailable location is reported at
  // once, without retries.
  ASSERT_TRUE(until([&] { return redeems() == 13u && shows("gift-redeem-error"); }));
  EXPECT_TRUE(tester.exists(byText(tr("gift_err_gift_location_unavailable"))));
  EXPECT_TRUE(tester.exists(byText(tr("gift_activate_in", {{"place", "Germany, Berlin"}}))));
  backend->on("POST", "/gifts/redeem", FakeResponse::refusal(410, "old", "gift_expired"));
  tester.tap(Key("gift-redeem-activate"));
  // An expired gift cannot be helped by another location, so the page goes back to the card and
  // shows the error there.
  ASSERT_TRUE(until([&] { return shows("gift-redeem-claim") && shows("gift-redeem-error"); }));
  // None of the tries succeeded, so the VPN list was never refreshed.
  EXPECT_EQ(refreshes, 0);
}

}  // namespace
}  // namespace quelvo::testing
