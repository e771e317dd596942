// The sharing page headless against the fake backend: the empty account, the badge and invite
// times, revoking with the re-key advice after the reload, the guest protocol lock (stored, and
// put back when refused), an older load finishing last, a pasted invitation, the pick sheet of
// an account share, and the share VPN page's way here.
#include "pages/settings/sharing_page.h"

#include <ctime>

#include "fakes/iso_time.h"
#include "pages/accept_share_page.h"
#include "pages/settings/share_vpn_page.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "sharing/sharing_pages_fixture.h"
#include "support/lazy_list_check.h"
#include "utils/page_registry.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// A token of 43 letters that the parser accepts. The paste test also uses it to recognise the page
// it opens.
const std::string kSharingToken(43, 'T');

std::string sharingIso(std::chrono::system_clock::time_point at) { return fakes::isoTime(at); }

// One entry of the active services answer. The location text, such as "Germany, Oslo", is what the
// speed-limit page later shows as the VPN's name, while the names are lists of language and name
// pairs.
json sharingService(const std::string& id, const std::string& city) {
  return {{"id", id},
          {"location", "Germany, " + city},
          {"city_names", json::array({{{"lang", "en"}, {"name", city}}})},
          {"country_names", json::array({{{"lang", "en"}, {"name", "Germany"}}})}};
}

// The constructor stubs an account with no services, shares or invites. A test replaces the stubs
// it needs before opening the page, because the page loads as it opens.
class SharingPageTest : public SharingPagesTest {
 protected:
  SharingPageTest() {
    services(json::array());
    outgoing(json::array(), json::array());
    backend->on("GET", "/shares/incoming", FakeResponse::success({{"shares", json::array()}}));
  }
  void outgoing(const json& shares, const json& invites) {
    backend->on("GET", "/shares",
                FakeResponse::success({{"shares", shares}, {"invites", invites}}));
  }
  // Returns once the loading mark is gone, so tests can look at the content at once. The assertion
  // inside ends this helper alone, not the calling test. A test that must act during the first
  // load calls open() itself.
  void openPage(SharingPageArgs args = {}) {
    open(kSharingPageRoute, MakeSharingPage(std::move(args)));
    ASSERT_TRUE(until([&] { return !showsKey("sharing-loading"); }));
  }
  std::string text(const std::string& key) { return tester.textOf(Key(key)); }
};

TEST(SharingPageTexts, RemainingTimeLockKeyAndPastedTokens) {
  // One instant is used for both arguments throughout, so the results do not depend on how long
  // the test runs.
  const auto now = std::chrono::system_clock::now();
  using std::chrono::minutes;
  // No expiry gives a dash, a past one gives 0. Below an hour minutes are shown. 200 minutes are 3
  // hours and 20 minutes, and the 20 are dropped.
  EXPECT_EQ(sharingRemaining(std::nullopt, now), "—");
  EXPECT_EQ(sharingRemaining(now - minutes(1), now), "0");
  EXPECT_EQ(sharingRemaining(now + minutes(59), now), "59 " + tr("sharing_minutes_short"));
  EXPECT_EQ(sharingRemaining(now + minutes(200), now), "3 " + tr("sharing_hours_short"));
  // Hours however far away: the whole hours, never days.
  using std::chrono::hours;
  const std::pair<hours, const char*> longer[] = {
      {hours(1), "1 h"}, {hours(47), "47 h"}, {hours(48), "48 h"}, {hours(35126), "35126 h"}};
  // The extra minute must vanish in the rounding down: 47 hours and 1 minute is still "47 h".
  for (const auto& [left, shown] : longer)
    EXPECT_EQ(sharingRemaining(now + left + minutes(1), now), shown) << left.count();

  ActiveServiceFields f;
  f.id = "7";
  auto seven = std::make_shared<const ActiveService>(ActiveService(std::move(f)));
  // Without a chosen service or any in the list, the lock belongs to the account. With no choice
  // but service 7 in the list, the key takes that service's id.
  EXPECT_EQ(sharingGuestProtocolLockKey(nullptr, {}), "guest_protocol_lock_account");
  EXPECT_EQ(sharingGuestProtocolLockKey(nullptr, {seven}), "guest_protocol_lock_7");

  // A token is found in the app's own link despite spaces around it, alone, or after share_token=.
  // 31 characters are refused, and so is a good token in a link to another host.
  const struct {
    std::string text;
    std::optional<std::string> token;
  } cases[] = {
      {" quelvovpn://s/" + kSharingToken + " ", kSharingToken},
      {kSharingToken, kSharingToken},
      {"share_token=" + kSharingToken, kSharingToken},
      {std::string(31, 'a'), std::nullopt},
      {"hello", std::nullopt},
      {"https://elsewhere.test/s/" + kSharingToken, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sharingTokenFromText(c.text), c.token) << c.text;
}

TEST_F(SharingPageTest, AnEmptyAccountShowsTheEmptyViewAndOnlyTheShareButton) {
  openPage();
  EXPECT_TRUE(showsKey("sharing-empty-outgoing"));
  EXPECT_TRUE(showsKey("sharing-share-subscription"));
  // With nothing shared there is no guest to lock, so the toggle is absent, and the badge is
  // hidden rather than showing 0.
  EXPECT_FALSE(showsKey("sharing-lock-guest-protocol-toggle"));
  EXPECT_FALSE(showsKey("sharing-tab-outgoing-badge"));
  tester.tap(Key("sharing-tab-incoming"));
  settle();
  EXPECT_TRUE(showsKey("sharing-empty-incoming"));
  EXPECT_TRUE(showsKey("sharing-paste-code"));
}

TEST_F(SharingPageTest, HundredsOfSharesBuildTheCardsInViewEachWithItsPlaceAndReachTheLast) {
  json shares = json::array();
  for (int id = 1; id <= 400; ++id)
    shares.push_back({{"id", id}, {"scope", "account"}, {"grantee_email_masked", "g***@x.test"}});
  outgoing(shares, json::array());
  openPage();
  // The badge counts the loaded shares, not the cards that happen to be built.
  EXPECT_EQ(text("sharing-tab-outgoing-badge"), "400");
  EXPECT_TRUE(showsKey("sharing-card-1"));
  // The list builds its rows as they come into view, so some cards exist but far fewer than 400.
  // The upper bound leaves room for rows built just outside the view.
  const size_t built = tester.count(byKeyPrefix("sharing-card-"));
  EXPECT_GT(built, 0u);
  EXPECT_LT(built, 60u);
  // The tabs, the 400 cards, the lock and the share button, each a row of the one list.
  const auto places = listRowPlaces(tester);
  ASSERT_FALSE(places.empty());
  // 1 + 400 + 1 + 1 make 403. The first row must give its place in the full list although most
  // rows do not exist yet.
  EXPECT_EQ(places.front(), (std::pair<int, int>{1, 403}));
  EXPECT_TRUE(scrollListToEnd(tester, Key("account-page-list"),
                              [&] { return showsKey("sharing-share-subscription"); }));
  EXPECT_TRUE(showsKey("sharing-card-400"));
  // Cards scrolled out of view are taken down again, so the number built stays low at the end of
  // the list too.
  EXPECT_FALSE(showsKey("sharing-card-1"));
  EXPECT_LT(tester.count(byKeyPrefix("sharing-card-")), 60u);
  EXPECT_EQ(listRowPlaces(tester).back(), (std::pair<int, int>{403, 403}));
}

TEST_F(SharingPageTest, TheBadgeCountsSharesAndInvitesShowTheirTimeLeft) {
  // The expiry times are set relative to the scheduler's wall clock. Invite 11 gets 30 seconds on
  // top of its 59 minutes, so the time spent opening the page does not turn 59 into 58. Invite 12
  // has 20 minutes to spare above 3 hours.
  const auto now = scheduler().wallNow();
  using std::chrono::minutes;
  outgoing({{{"id", 1}, {"scope", "account"}, {"grantee_email_masked", "*a***@x.test"}},
            {{"id", 2}, {"scope", "service"}, {"service_id", "42"}, {"service_location", "Oslo"}}},
           {{{"id", 11},
             {"scope", "account"},
             {"expires_at", sharingIso(now + minutes(59) + std::chrono::seconds(30))}},
            {{"id", 12}, {"scope", "account"}, {"expires_at", sharingIso(now + minutes(200))}},
            {{"id", 13},
             {"scope", "account"},
             {"invited_email_masked", "b***@x.test"},
             {"expires_at", sharingIso(now - minutes(60))}},
            {{"id", 14}, {"scope", "account"}}});
  openPage();
  // Two shares and four invites give 2, so pending invites are not part of the badge.
  EXPECT_EQ(text("sharing-tab-outgoing-badge"), "2");
  EXPECT_EQ(text("sharing-invite-time-11"),
            tr("sharing_expires_in", {{"time", "59 " + tr("sharing_minutes_short")}}));
  EXPECT_EQ(text("sharing-invite-time-12"),
            tr("sharing_expires_in", {{"time", "3 " + tr("sharing_hours_short")}}));
  // A past expiry replaces the whole phrase, so no "expires in 0" appears. A missing one keeps the
  // phrase with a dash.
  EXPECT_EQ(text("sharing-invite-time-13"), tr("sharing_expired"));
  EXPECT_EQ(text("sharing-invite-time-14"), tr("sharing_expires_in", {{"time", "—"}}));
  EXPECT_TRUE(tester.exists(byText(tr("sharing_pending_email", {{"email", "b***@x.test"}}))));
  EXPECT_TRUE(tester.exists(byText("A"))) << "the avatar skips the leading asterisk";
  EXPECT_TRUE(tester.exists(byText(tr("sharing_scope_service_label", {{"location", "Oslo"}}))));
  EXPECT_TRUE(showsKey("sharing-lock-guest-protocol-toggle"));
}

TEST_F(SharingPageTest, ARevokeAdvisingNewKeysShowsTheAdviceOnlyAfterTheReload) {
  // The stub stays the same after the DELETE, so this test says nothing of the card leaving the
  // list. It is about the order of reload and advice.
  outgoing({{{"id", 5}, {"scope", "account"}, {"grantee_email_masked", "g***@x.test"}}},
           json::array());
  backend->on("DELETE", "/shares/5", FakeResponse::success({{"rekey_recommended", true}}));
  openPage();
  tester.tap(Key("sharing-revoke-5"));
  // The first tap asks for confirmation, and the single DELETE counted at the end belongs to the
  // second.
  ASSERT_TRUE(untilKey("sharing-revoke-confirm-5"));
  EXPECT_FALSE(showsKey("sharing-rekey-note"));
  tester.tap(Key("sharing-revoke-confirm-5"));
  ASSERT_TRUE(untilKey("sharing-rekey-note"));
  // One request from opening the page and one from the reload. Both have been made by the time the
  // note is seen.
  EXPECT_EQ(backend->requests("GET", "/shares").size(), 2u) << "advice after the reload";
  EXPECT_EQ(text("sharing-message"), tr("sharing_revoked_message"));
  EXPECT_EQ(backend->requests("DELETE", "/shares/5").size(), 1u);
}

TEST_F(SharingPageTest, ALockWithoutServicesIsStoredForTheAccountAndSendsNothing) {
  outgoing({{{"id", 5}, {"scope", "account"}}}, json::array());
  openPage();
  tester.tap(Key("sharing-lock-guest-protocol-toggle"));
  // The toggle is stored after the tap, not during it, and there may be no preferences object yet,
  // so the pointer is checked on each try.
  ASSERT_TRUE(until([&] {
    Prefs* prefs = Prefs::current();
    return prefs && prefs->getBool("guest_protocol_lock_account") == true;
  }));
  // Pending work is finished first, or a request sent late would escape the search below.
  drain();
  for (const auto& r : backend->requests())
    EXPECT_EQ(r.path.find("guest-protocol-lock"), std::string::npos) << r.path;
}

TEST_F(SharingPageTest, ARefusedLockIsPutBackOnScreenAndInThePreferences) {
  // With one service the lock is kept under that service's id and is also sent to the backend,
  // unlike the account case above.
  services(json::array({sharingService("42", "Frankfurt")}));
  outgoing({{{"id", 5}, {"scope", "account"}}}, json::array());
  backend->on("POST", "/services/42/guest-protocol-lock", FakeResponse::refusal(500, "down"));
  openPage();
  tester.tap(Key("sharing-lock-guest-protocol-toggle"));
  ASSERT_TRUE(untilKey("sharing-error"));
  EXPECT_EQ(backend->requests("POST", "/services/42/guest-protocol-lock").size(), 1u);
  // The tap turned the lock on, so the false stored here shows that the refusal undid it in the
  // preferences.
  EXPECT_EQ(Prefs::current()->getBool("guest_protocol_lock_42"), false);
}

TEST_F(SharingPageTest, AnOlderLoadFinishingLastChangesNothing) {
  // The counter is shared with the handler, which the backend keeps and which may outlive this
  // body.
  auto calls = std::make_shared<int>(0);
  backend->on("GET", "/shares", [calls](const fakes::FakeRequest&) {
    // The first load gets share 1 and later ones share 2, so the card on screen tells which load
    // was applied.
    const int call = ++*calls;
    json shares = {{{"id", call == 1 ? 1 : 2}, {"scope", "account"}}};
    FakeResponse answer = FakeResponse::success({{"shares", shares}, {"invites", json::array()}});
    // The first load's answer comes after the second load has finished.
    if (call == 1) answer.after(std::chrono::milliseconds(700));
    return answer;
  });
  // openPage() would wait for the loading mark to go, and the refresh has to start while the first
  // load is still under way.
  open(kSharingPageRoute, MakeSharingPage({}));
  // The refresh must not start before the first request has been counted, or the two answers could
  // change places.
  ASSERT_TRUE(until([&] { return *calls == 1; }));
  tester.drag(Key("sharing-tabs"), {0, 300});  // pull to refresh
  ASSERT_TRUE(untilKey("sharing-card-2"));
  // Card 1 would be missing right after the second load in any case. Waiting for the second
  // services request and then draining gives the older load time to do its harm before the check.
  ASSERT_TRUE(until([&] { return backend->requests("/services/active").size() == 2; }));
  drain();
  EXPECT_TRUE(showsKey("sharing-card-2"));
  EXPECT_FALSE(showsKey("sharing-card-1"));
}

TEST_F(SharingPageTest, APastedLinkOpensTheAcceptPageAndAStrayWordIsRefused) {
  // Stands in for the accept page and puts the token it receives into its key, so finding that key
  // proves which token was passed on.
  pages().add<AcceptSharePageArgs>(kAcceptShareRoute, [](const AcceptSharePageArgs& args) {
    return Widget(SizedBox({.key = Key("stub-accept-" + args.token), .width = 10, .height = 10}));
  });
  openPage({.incoming = true});
  tester.tap(Key("sharing-paste-code"));
  ASSERT_TRUE(untilKey("sharing-code-field"));
  tester.enterText(Key("sharing-code-field"), "hello");
  tester.tap(Key("sharing-code-ok"));
  ASSERT_TRUE(untilKey("sharing-error"));
  EXPECT_EQ(text("sharing-error"), tr("sharing_code_invalid"));

  tester.tap(Key("sharing-paste-code"));
  ASSERT_TRUE(untilKey("sharing-code-field"));
  // The field gets a whole link with spaces around it, while the stub's key must hold the bare
  // token.
  tester.enterText(Key("sharing-code-field"), " quelvovpn://s/" + kSharingToken + " ");
  tester.tap(Key("sharing-code-ok"));
  ASSERT_TRUE(untilKey("stub-accept-" + kSharingToken));
  EXPECT_EQ(topRoute(), "Accept Share Page");
  // The registry is reset so that the stub page does not stay registered for the tests that
  // follow.
  PageRegistry::resetForTest();
}

TEST_F(SharingPageTest, AnAccountShareWithTwoOwnedServicesAsksWhichOneToLimit) {
  // An account share covers both services, and a speed limit is loaded for one service at a time,
  // so the page has to ask.
  services(json::array({sharingService("a1", "Frankfurt"), sharingService("b2", "Oslo")}));
  outgoing({{{"id", 5},
             {"scope", "account"},
             {"grantee_email_masked", "g***@x.test"},
             {"speed_limit", {{"mode", "limit"}, {"download_kbps", 2500}}}}},
           json::array());
  backend->on("GET", "/shares/5/speed-limit",
              FakeResponse::success({{"available", true},
                                     {"guest", {{"speed_limit", {{"mode", "unlimited"}}}}},
                                     {"devices", json::array()}}));
  openPage();
  ASSERT_TRUE(untilKey("sharing-speed-limit-5"));
  // The badge comes from the limit of 2500 kbps in the list of shares. The speed-limit answer says
  // unlimited, so it cannot be the source.
  EXPECT_TRUE(showsKey("sharing-speed-badge-5")) << "the guest-wide limit";
  tester.tap(Key("sharing-speed-limit-5"));
  ASSERT_TRUE(untilKey("sharing-speed-pick-vpn"));
  settle();  // the sheet has risen
  EXPECT_TRUE(showsKey("sharing-speed-pick-a1"));
  EXPECT_TRUE(showsKey("sharing-speed-pick-b2"));
  // The second entry is picked, so a page that simply took the first service would fail the checks
  // on name and service_id.
  tester.tap(Key("sharing-speed-pick-b2"));
  ASSERT_TRUE(untilKey("share-speed-limit-page"));
  EXPECT_EQ(topRoute(), "Share Speed Limit Page");
  ASSERT_TRUE(untilKey("speed-limit-vpn-name"));
  EXPECT_EQ(text("speed-limit-vpn-name"), "Germany, Oslo") << "the service's location text";
  const auto loads = backend->requests("GET", "/shares/5/speed-limit");
  EXPECT_EQ(loads.back().param("service_id"), "b2");
}

TEST_F(SharingPageTest, TheShareVpnPageFooterOpensTheSharingPage) {
  backend->on("POST", "/shares/invites",
              FakeResponse::success({{"invite_id", 11}, {"url", "https://q.test/s/one"}}));
  ActiveServiceFields f;
  f.id = "42";
  f.location = "de-fra";
  // The share page is opened directly, with no sharing page beneath it, so its footer has to open
  // one.
  open("Share VPN Page",
       MakeShareVpnPage(std::make_shared<const ActiveService>(ActiveService(std::move(f)))));
  ASSERT_TRUE(untilKey("share-vpn-manage"));
  tester.tap(Key("share-vpn-manage"));
  ASSERT_TRUE(untilKey("sharing-page"));
  EXPECT_EQ(topRoute(), kSharingPageRoute);
}

TEST_F(SharingPageTest, AGuestsCardCountsTheVpnsItNamesEvenNone) {
  // Share 5 has no services list and must still show a count of 0, while share 6 names one VPN and
  // shows 1.
  backend->on(
      "GET", "/shares/incoming",
      FakeResponse::success(
          {{"shares",
            json::array({{{"id", 5}, {"scope", "account"}, {"owner_email_masked", "a***@x"}},
                         {{"id", 6},
                          {"scope", "service"},
                          {"owner_email_masked", "b***@x"},
                          {"services", {{{"id", "9"}, {"location", "Oslo"}}}}}})}}));
  openPage({.incoming = true});
  ASSERT_TRUE(untilKey("sharing-incoming-6"));
  EXPECT_TRUE(tester.exists(Key("sharing-incoming-5")));
  EXPECT_TRUE(tester.findText(tr("sharing_services_count", {{"count", "0"}})));
  EXPECT_TRUE(tester.findText(tr("sharing_services_count", {{"count", "1"}})));
}

TEST_F(SharingPageTest, ManageSharingGoesBackToTheSharingPageThatOpenedTheSharePage) {
  backend->on("POST", "/shares/invites",
              FakeResponse::success({{"invite_id", 11}, {"url", "https://q.test/s/one"}}));
  openPage();
  // Measured with the sharing page on top. The share page makes it one more, and going back must
  // restore this number, where opening a second sharing page would give two more.
  const size_t below = depth();
  tester.tap(Key("sharing-share-subscription"));
  ASSERT_TRUE(untilKey("share-vpn-manage"));
  settle();
  EXPECT_EQ(depth(), below + 1);
  tester.tap(Key("share-vpn-manage"));
  // The route name alone cannot tell the old sharing page from a new one, so the depth is compared
  // after the transition has settled.
  ASSERT_TRUE(until([&] { return topRoute() == kSharingPageRoute; })) << topRoute() << depth();
  settle();
  EXPECT_EQ(depth(), below) << "back to the open page, not a second one";
}

}  // namespace
}  // namespace quelvo::testing
