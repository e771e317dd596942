// The settings hub: the signed-out and signed-in views, the account card's request and cache, the
// logout, the e-mail and gift loads, the rows that follow their neighbours and the ad-block switch.
#include "features/gift/gift_access.h"
#include "features/gift/gift_pending_actions.h"
#include "localization/app_languages.h"
#include "models/active_service.h"
#include "pages/delete_account_page.h"
#include "pages/devices_page.h"
#include "pages/settings/settings_labels.h"
#include "services/adblock_dns_settings.h"
#include "settings_fixture.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

// No signIn comes before openHub, so the hub is built signed out. Both request counts and the hook
// counter are read at the very end, so they cover two openings of the hub and the gift click as
// well.
TEST_F(SettingsTest, SignedOutShowsSignInAndTwoRowsAndAsksNothingOfTheAccount) {
  int emailLoads = 0;
  // The hook lambda captures nothing and reaches the local counter through this static pointer,
  // which is set again on each run.
  static int* loads = nullptr;
  loads = &emailLoads;
  SettingsPage::hooks().emailChangeState = [] {
    ++*loads;
    return readyTask(EmailChangeStateAnswer{});
  };
  openHub();
  EXPECT_TRUE(shows("settings-login-button"));
  EXPECT_TRUE(shows("settings-row-external-server"));
  for (const char* absent : {"settings-account-card", "settings-tile-devices",
                             "settings-delete-account", "settings-logout-button"}) {
    EXPECT_FALSE(shows(absent)) << absent;
  }
  // The prefix also catches the loading and failure views of the card, which the list above does
  // not name.
  EXPECT_FALSE(tester.exists(byKeyPrefix("settings-account-")));
  EXPECT_TRUE(shows("settings-row-tray"));
  EXPECT_TRUE(shows("settings-row-gifts")) << "signed out: the hub's own gifts row";

  // The row needs a route to land on. A bare box will do, because only the route's name is
  // checked. The first hub is popped before the second is opened, so the two never stack.
  pages().add(kGiftsPageRoute, [] { return Widget(SizedBox(10, 10)); });
  navigatorOf(*home)->popUntilFirst();
  openHub();
  tester.tap(Key("settings-row-gifts"));
  settle();
  EXPECT_EQ(topRoute(), kGiftsPageRoute);
  // propsOf flushes the telemetry and waits for it before reading, and it keeps just the named
  // keys, so other properties of the event cannot break the comparison.
  const auto clicks = propsOf("gift_entry_clicked", {"place", "can_buy"});
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], (nlohmann::json{{"place", "settings"}, {"can_buy", false}}));
  EXPECT_EQ(accountRequests(), 0u);
  EXPECT_TRUE(backend->requests("/account/email-change").empty());
  EXPECT_EQ(emailLoads, 0);
}

// signInAs raises the account revision before the hub opens, so the opening is the one moment that
// calls for an account request.
TEST_F(SettingsTest, SignedInShowsTheCardFromOneRequestPerRevision) {
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-card"); }));
  EXPECT_EQ(tester.textOf(Key("settings-account-email")), "user@quelvovpn.test");
  EXPECT_NE(tester.textOf(Key("settings-account-client-id")).find("C-1001"), std::string::npos);
  // Currency and amount come from demoAccountInfo, "USD" and the string "12.50". Searching for a
  // substring leaves the label around them free to change.
  EXPECT_NE(tester.textOf(Key("settings-account-credits")).find("USD 12.50"), std::string::npos);
  for (const char* tile :
       {"subscriptions", "service-history", "devices", "external-server", "sharing", "referral"}) {
    EXPECT_TRUE(shows((std::string("settings-tile-") + tile).c_str())) << tile;
  }
  EXPECT_TRUE(shows("settings-delete-account"));
  // Rebuilds (a switch of the ad-block row) send nothing more.
  tester.tap(Key("adblock-dns-toggle"));
  drain();  // no request may follow the rebuild, however long we wait
  // The count is a total: one request for the opening and none for the toggle or the rebuild after
  // it.
  EXPECT_EQ(accountRequests(), 1u);

  tester.tap(Key("settings-tile-devices"));
  settle();
  EXPECT_EQ(topRoute(), kDevicesPageRoute);
}

TEST_F(SettingsTest, AReopenedHubShowsTheCachedCardUntilAnotherAccountSignsIn) {
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-card"); }));
  tester.tap(Key("settings-back"));
  settle();

  // The second request never gets an answer, so a card shown after reopening can come only from
  // the cache. Waiting for a count of 2 proves that the hub still asks again while it shows the
  // cached card.
  backend->on("GET", "/account/info", FakeResponse::hang());
  openHub();
  ASSERT_TRUE(until([&] { return accountRequests() == 2; }));
  EXPECT_TRUE(shows("settings-account-card"));
  EXPECT_FALSE(shows("settings-account-loading"));

  // The switch happens while the hub is open. The account request still hangs, so the loading view
  // stays in place long enough to be checked.
  signInAs("C-2002", "other@quelvovpn.test");
  settle();
  EXPECT_TRUE(shows("settings-account-loading"));
  EXPECT_FALSE(shows("settings-account-card"));
}

TEST_F(SettingsTest, AFailedCardShowsItsPillsAndRefreshSendsOneRequest) {
  backend->on("GET", "/account/info", FakeResponse::refusal(500, "Backend is down"));
  // The business entry depends on this seam. It is turned on before the hub opens so that its pill
  // can be looked for on the failed card.
  settingsSeams().businessEntryVisible.replace([] { return true; });
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-failure"); }));
  EXPECT_EQ(tester.colorOf(Key("settings-account-error")), Color::argb(0xFFF44336));
  EXPECT_TRUE(shows("settings-account-retry"));
  EXPECT_TRUE(shows("settings-account-login"));
  EXPECT_TRUE(shows("accounts-companies"));
  EXPECT_TRUE(shows("settings-email-change"));
  // The retry is measured against this count, so the test does not depend on how many requests led
  // to the failure.
  const size_t before = accountRequests();

  // The good answer must be in place before the tap, or the retry would meet the 500 again.
  backend->on("GET", "/account/info", FakeResponse::success(demoAccountInfo()));
  tester.tap(Key("settings-account-retry"));
  ASSERT_TRUE(until([&] { return shows("settings-account-card"); }));
  drain();  // the retry must send no second request, however long we wait
  EXPECT_EQ(accountRequests(), before + 1);
}

TEST_F(SettingsTest, NotSupportedHidesTheEmailChangeInBothCards) {
  SettingsPage::hooks().emailChangeState = [] {
    // The answer is ready at once and carries only a failure code. The same hook serves both
    // halves of the test: first the loaded card, then the failed one.
    return readyTask(EmailChangeStateAnswer{.failureCode = std::string("not_supported")});
  };
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-card"); }));
  // The card and the e-mail state come from separate loads, so the card being visible does not
  // show that the state has been applied. The extra frames come before the checks for absence.
  settle();
  EXPECT_FALSE(shows("settings-email-change"));
  EXPECT_FALSE(shows("settings-account-actions"));

  backend->on("GET", "/account/info", FakeResponse::refusal(500, "down"));
  tester.tap(Key("settings-back"));
  settle();
  // Signing in again raises the account revision even though the client is the same. The hub is
  // then expected to show the failure, not the card loaded in the first half.
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-failure"); }));
  settle();
  EXPECT_FALSE(shows("settings-email-change"));
}

// Logout through the native alert: buttons "cancel" (0) and "logout" (1).
TEST_F(SettingsTest, ACancelledLogoutRecordsAndSendsNothing) {
  backend->on("POST", "/logout", FakeResponse::success());
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-logout-button"); }));
  // The answer is queued before the tap, so the alert finds it waiting. Index 0 picks the first
  // button, cancel.
  platform.alerts->answers.push_back(size_t{0});
  tester.tap(Key("settings-logout-button"));
  ASSERT_TRUE(until([&] { return platform.alerts->shown.size() == 1; }));
  drain();  // the cancelled logout must send nothing, however long we wait
  ASSERT_EQ(platform.alerts->shown.size(), 1u);
  const AlertRequest& asked = platform.alerts->shown[0];
  EXPECT_EQ(asked.title, tr("logout"));
  EXPECT_EQ(asked.message, tr("are_you_sure_you_want_to_logout"));
  ASSERT_EQ(asked.buttons.size(), 2u);
  EXPECT_EQ(asked.buttons[0].label, tr("cancel"));
  EXPECT_EQ(asked.buttons[1].label, tr("logout"));
  EXPECT_TRUE(backend->requests("/logout").empty());
  EXPECT_TRUE(propsOf("logout").empty());
  // Cancelling must leave both sides alone: the session is still there and the callback given to
  // the hub has not run.
  EXPECT_TRUE(MyAPI::auth());
  EXPECT_EQ(loggedOut, 0);
}

// Pressed again while its confirmation is open, Log out asks nothing more.
TEST_F(SettingsTest, LogoutPressedThreeTimesAsksOnce) {
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-logout-button"); }));
  // Without an answer the alert stays open, so the second and third taps fall while the first
  // confirmation is still waiting.
  platform.alerts->holdOpen = true;
  for (int i = 0; i < 3; ++i) tester.tap(Key("settings-logout-button"));
  ASSERT_TRUE(until([&] { return platform.alerts->shown.size() == 1; }));
  // The wait above ends as soon as one alert appears. Draining gives a late second one time to
  // show up before the count is checked again.
  drain();
  EXPECT_EQ(platform.alerts->shown.size(), 1u);
  platform.alerts->open.front().complete(size_t{0});
  drain();
  // Answered, the next press asks again.
  tester.tap(Key("settings-logout-button"));
  EXPECT_TRUE(until([&] { return platform.alerts->shown.size() == 2; }));
  // Alerts still open are answered with no choice, so that no logout is left waiting on one when
  // the test ends.
  for (auto& left : platform.alerts->open) left.complete(std::nullopt);
  drain();
}

TEST_F(SettingsTest, AConfirmedLogoutRecordsSignsOutClearsTheServicesAndCallsBackOnce) {
  // Slow enough to read what was recorded before the sign-out.
  backend->on("POST", "/logout", FakeResponse::success().after(std::chrono::milliseconds(800)));
  signInAs("C-1001");
  // One service is stored first and the save is awaited. Otherwise the check for an empty cache
  // after the logout could pass without anything having been cleared.
  Task<void> saving = ActiveServicesCacheService::save(
      {std::make_shared<const ActiveService>(ActiveService::fromJson(nlohmann::json{{"id", 7}}))});
  ASSERT_TRUE(until([&] { return saving.done(); }));
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-logout-button"); }));
  platform.alerts->answers.push_back(size_t{1});
  tester.tap(Key("settings-logout-button"));
  // The fake backend lists the request while its reply is still held back for 800 ms. The logout
  // event is therefore read during the sign-out, which shows that it was recorded before the reply
  // came.
  ASSERT_TRUE(until([&] { return !backend->requests("POST", "/logout").empty(); }));
  EXPECT_EQ(propsOf("logout").size(), 1u);
  // Waiting for more than zero and comparing with 1 after further frames would reveal a second
  // call. Waiting for exactly 1 could stop too early to see it.
  ASSERT_TRUE(until([&] { return loggedOut > 0; }));
  settle();
  EXPECT_EQ(loggedOut, 1);
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_EQ(backend->requests("POST", "/logout").size(), 1u);
  EXPECT_FALSE(ActiveServicesCacheService::lastKnown().has_value());
  // The hub does not close itself after a logout. It stays the top route and rebuilds into the
  // signed-out view.
  EXPECT_TRUE(shows("settings-login-button"));
  EXPECT_FALSE(shows("settings-account-card"));
  EXPECT_EQ(topRoute(), kSettingsPageRoute);
}

TEST_F(SettingsTest, AFailedLogoutShowsItsMessageAndStaysSignedIn) {
  // A refused logout must not end the session locally: the callback stays uncalled, the token
  // stays and the card remains beside the error.
  backend->on("POST", "/logout", FakeResponse::refusal(500, "down"));
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-logout-button"); }));
  platform.alerts->answers.push_back(size_t{1});
  tester.tap(Key("settings-logout-button"));
  ASSERT_TRUE(until([&] { return shows("settings-error"); }));
  // Only the presence of a message is required; its wording is left open.
  EXPECT_FALSE(tester.textOf(Key("settings-error")).empty());
  EXPECT_EQ(loggedOut, 0);
  EXPECT_TRUE(MyAPI::auth());
  EXPECT_TRUE(shows("settings-account-card"));
}

TEST(SettingsLabels, LanguageVersionModeAndSubscriptionBadges) {
  Translations::resetForTest();
  // Old and new codes must agree, and a region is ignored: "in" and "id_ID" give the same name,
  // and "pt_BR" gives the plain Portuguese one. "he" has no name here and falls back to its code
  // in capitals; "iw" gives "HE" too, so the old code is mapped before that fallback.
  const std::vector<std::pair<std::string, std::string>> languages = {{"in", "Bahasa Indonesia"},
                                                                      {"id_ID", "Bahasa Indonesia"},
                                                                      {"de", "Deutsch"},
                                                                      {"he", "HE"},
                                                                      {"iw", "HE"},
                                                                      {"pt_BR", "Português"}};
  for (const auto& [locale, label] : languages)
    EXPECT_EQ(settingsLanguageLabel(locale), label) << locale;

  EXPECT_EQ(settingsAboutSubtitle("1.4.0+210"),
            tr("about_app_subtitle_version", {{"version", "1.4.0 (210)"}}));
  // The subtitle keeps the build number in brackets, while the badge drops everything from the
  // plus sign: "1.4.0+210" becomes "1.4.0 (210)" in one and "v1.4.0" in the other.
  EXPECT_EQ(settingsAboutVersionBadge("1.4.0+210"), "v1.4.0");
  EXPECT_EQ(settingsAboutVersionBadge(" 2.0 "), "v2.0");
  EXPECT_EQ(settingsAboutSubtitle(""), tr("about_app_subtitle"));
  EXPECT_EQ(settingsAboutVersionBadge(""), "");
  // With nothing before the plus sign the badge is empty, not a lone "v".
  EXPECT_EQ(settingsAboutVersionBadge("+210"), "");

  EXPECT_EQ(settingsKestrixModeLabel("u1"), "KESTRIX 1");
  EXPECT_EQ(settingsKestrixModeLabel("u2"), "KESTRIX 2");
  EXPECT_EQ(settingsKestrixModeLabel("auto"), "Auto");
  // An unknown mode reads as Auto, so a new mode needs its own label before the badge can name it.
  EXPECT_EQ(settingsKestrixModeLabel("u3"), "Auto");

  const ActiveServiceList one = {
      std::make_shared<const ActiveService>(ActiveService::fromJson(nlohmann::json{{"id", 1}}))};
  EXPECT_EQ(settingsSubscriptionsBadge(one), tr("settings_badge_active_vpns", {{"count", "1"}}));
  // An unknown list and an empty one both give the general label, so the badge never shows a count
  // of zero.
  EXPECT_EQ(settingsSubscriptionsBadge(std::nullopt), tr("settings_badge_subscriptions"));
  EXPECT_EQ(settingsSubscriptionsBadge(ActiveServiceList{}), tr("settings_badge_subscriptions"));
}

// A hub badge adds to its tile's title; in no language does it repeat it.
TEST(SettingsLabels, NoHubBadgeRepeatsItsTitle) {
  const std::pair<const char*, const char*> tiles[] = {
      {"settings_badge_history", "service_history_title"},
      {"settings_badge_sharing", "share_nav_title"},
      {"settings_badge_devices", "devices_nav_title"},
      {"settings_badge_external_vpn", "external_server_title"},
      {"settings_badge_referral", "referral_settings_entry"},
  };
  // Each language is looked up by its code instead of through tr(), so the result does not depend
  // on the current locale.
  for (const AppLanguage& language : appLanguagesAlphabetical()) {
    for (const auto& [badge, title] : tiles) {
      const auto b = Translations::lookup(language.code, badge);
      const auto t = Translations::lookup(language.code, title);
      // Both texts must exist before they are dereferenced below, so a translation missing in any
      // language fails here with its code and key.
      ASSERT_TRUE(b && t) << language.code << " " << badge;
      EXPECT_NE(*b, *t) << language.code << " " << badge;
    }
  }
}

TEST_F(SettingsTest, TheHubShowsItsBadgesFromState) {
  pages().add(kSubscriptionsPageRoute, [] { return Widget(SizedBox(10, 10)); });
  ClientIdentity::resetForTest();
  signInAs("C-1001");
  // The service goes into the cache before the hub opens, so the badge can count it without an
  // answer from the backend. One stored service gives a count of "1".
  Task<void> saving = ActiveServicesCacheService::save(
      {std::make_shared<const ActiveService>(ActiveService::fromJson(nlohmann::json{{"id", 7}}))});
  ASSERT_TRUE(until([&] { return saving.done(); }));
  settingsSeams().kestrixDiagnosticMode.replace([] { return readyTask(std::string("u2")); });
  tester.setLocale("in");
  openHub();
  EXPECT_EQ(tester.textOf(Key("settings-language-badge")), "Bahasa Indonesia");
  EXPECT_EQ(tester.textOf(Key("settings-kestrix-badge")), "KESTRIX 2");
  EXPECT_EQ(tester.colorOf(Key("settings-kestrix-badge")), kSettingsGreen);
  // The badge is searched for inside the text of the whole tile, which holds its title too.
  EXPECT_NE(tester.textOf(Key("settings-tile-subscriptions"))
                .find(tr("settings_badge_active_vpns", {{"count", "1"}})),
            std::string::npos);
}

TEST_F(SettingsTest, AnOlderEmailStateAnsweringLastChangesNothing) {
  static std::vector<Completer<EmailChangeStateAnswer>>* pending = nullptr;
  std::vector<Completer<EmailChangeStateAnswer>> answers;
  // Room is reserved up front so that emplace_back does not move the earlier completers while
  // their futures are being awaited.
  answers.reserve(4);
  pending = &answers;
  SettingsPage::hooks().emailChangeState = [] {
    pending->emplace_back();
    return pending->back().future();
  };
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-card"); }));
  ASSERT_EQ(answers.size(), 1u);
  // The revision moves: a second load starts and answers first.
  MyAPI::_raiseAccountRevision();
  ASSERT_TRUE(until([&] { return answers.size() == 2 && shows("settings-account-card"); }));
  // The newer load answers first and allows the e-mail change, so its entry appears.
  answers[1].complete(EmailChangeStateAnswer{.state = EmailChangeStateView{}});
  settle();
  EXPECT_TRUE(shows("settings-email-change"));
  // If this late answer to the first load were applied, it would hide the entry, as not_supported
  // does elsewhere. The entry staying visible shows that the hub drops answers from a superseded
  // load.
  answers[0].complete(EmailChangeStateAnswer{.failureCode = std::string("not_supported")});
  settle();
  EXPECT_TRUE(shows("settings-email-change"));
}

// Three checks run in turn: answers[0] at the opening, answers[1] after the account switch and
// answers[2] on the return from the gifts page.
TEST_F(SettingsTest, AnAccountSwitchDuringTheGiftCheckLeavesBuyingOff) {
  pages().add(kGiftsPageRoute, [] { return Widget(SizedBox(10, 10)); });
  static std::vector<Completer<bool>>* pending = nullptr;
  std::vector<Completer<bool>> answers;
  answers.reserve(4);
  pending = &answers;
  SettingsPage::hooks().giftPurchaseCheck = [] {
    pending->emplace_back();
    return pending->back().future();
  };
  signInAs("C-1001");
  openHub();
  ASSERT_EQ(answers.size(), 1u);
  signInAs("C-2002");
  settle();
  ASSERT_EQ(answers.size(), 2u);
  answers[0].complete(true);  // the check of the previous account
  settle();
  // The current account's check is still open here and the previous account's yes must not count,
  // so this click records can_buy as false.
  tester.tap(Key(kGiftAccountEntryKey));
  settle();
  navigatorOf(*home)->pop();
  settle();
  // The older check says no and the latest says yes. The second click must follow the latest.
  answers[1].complete(false);
  answers[2].complete(true);  // the check after the gifts page: this account may buy
  settle();
  tester.tap(Key(kGiftAccountEntryKey));
  settle();
  const auto clicks = propsOf("gift_entry_clicked", {"place", "can_buy"});
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], (nlohmann::json{{"place", "account"}, {"can_buy", false}}));
  EXPECT_EQ(clicks[1], (nlohmann::json{{"place", "account"}, {"can_buy", true}}));
}

TEST_F(SettingsTest, TheGiftAccessCheckLetsTheSignedInHubSellThroughTheGateway) {
  pages().add(kGiftsPageRoute, [] { return Widget(SizedBox(10, 10)); });
  // The catalog has selling enabled, with one term and one payment method, and the access check
  // run by the hook below answers yes to it.
  backend->on("GET", "/gifts/catalog",
              FakeResponse::success(
                  {{"enabled", true},
                   {"terms", nlohmann::json::array({{{"term_months", 3}, {"price", 9.99}}})},
                   {"methods", nlohmann::json::array({"card"})}}));
  static bool answered = false;
  // The static outlives the test, so it is cleared on each run; a leftover true would end the wait
  // below at once.
  answered = false;
  SettingsPage::hooks().giftPurchaseCheck = []() -> Task<bool> {
    auto checking = GiftPurchaseAccess::allowed();
    const bool allowed = co_await checking;
    // This is set only after the check has answered, so the test can wait for the real request.
    // The settle that follows lets the hub take in the returned value before the tap.
    answered = true;
    co_return allowed;
  };
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return answered; }));
  settle();
  tester.tap(Key(kGiftAccountEntryKey));
  settle();
  const auto clicks = propsOf("gift_entry_clicked", {"place", "can_buy"});
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], (nlohmann::json{{"place", "account"}, {"can_buy", true}}));
}

TEST_F(SettingsTest, TheDeletePageAnsweringTrueClosesTheHubWithTrue) {
  signInAs("C-1001");
  openHub();
  tester.tap(Key("settings-delete-account"));
  settle();
  ASSERT_EQ(topRoute(), kDeleteAccountRoute);
  // The delete page is closed from outside with true as its result. The hub must pass this on by
  // closing itself, which completes the task returned when it was pushed.
  ASSERT_TRUE(completeRoute(tester, kDeleteAccountRoute, std::any(true)));
  settle();
  ASSERT_TRUE(hubResult.done());
  const std::any result = hubResult.get();
  // The pointer form of any_cast gives null for a wrong type, so a result that is not a bool fails
  // here instead of throwing on the next line.
  ASSERT_NE(std::any_cast<bool>(&result), nullptr);
  EXPECT_TRUE(std::any_cast<bool>(result));
}

TEST_F(SettingsTest, RowsFollowTvModeAndTheHappPolicy) {
  openHub();
  EXPECT_TRUE(tester.exists(byTypeName("UpdateSettingsTile")));
  EXPECT_TRUE(shows("settings-row-happ"));
  // The policy changes while the hub is open, and the row must go without the hub being reopened.
  settingsSeams().happServerEnabled.setValue(false);
  settle();
  EXPECT_FALSE(shows("settings-row-happ"));
  tester.tap(Key("settings-back"));
  settle();

  // TV mode is applied between two openings, so this covers a hub built in that mode and not a
  // change under an open one.
  TvDevice::_apply(true);
  openHub();
  EXPECT_FALSE(tester.exists(byTypeName("UpdateSettingsTile")));
  EXPECT_FALSE(shows("settings-row-battery-saver"));
}

TEST_F(SettingsTest, TheAdBlockRowStoresTheChoiceAndRecordsIt) {
  openHub();
  // The tap lands on the title and not on the switch, so this also shows that the whole row
  // toggles.
  tester.tap(byText(tr("adblock_dns_title")));
  ASSERT_TRUE(
      until([&] { return Prefs::current() && Prefs::current()->getBool(kAdBlockDnsKey) == true; }));
  EXPECT_EQ(Prefs::current()->getBool(kAdBlockDnsKey), std::optional<bool>(true));
  const auto changes = propsOf("setting_changed", {"setting", "value"});
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (nlohmann::json{{"setting", "adblock_dns"}, {"value", true}}));
  EXPECT_FALSE(shows("settings-error"));
}

// A store whose writes never reach the disk.
class RefusingPrefsBackend : public InMemoryPrefsBackend {
 public:
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    Task<bool> storing = InMemoryPrefsBackend::setValue(std::move(type), std::move(key), value);
    (void)storing;
    // Every key is refused here, not just the ad-block one, so any other preference written during
    // the test fails too.
    return readyTask(false);
  }
};

TEST_F(SettingsTest, AFailedAdBlockWriteTurnsTheSwitchBackAndKeepsTheOldValue) {
  PrefsBackend::install(std::make_shared<RefusingPrefsBackend>());
  // The preferences already open are closed after the new backend is installed, so that the next
  // opening goes through the refusing store.
  Prefs::closeForTest();
  openHub();
  tester.tap(Key("adblock-dns-toggle"));
  ASSERT_TRUE(until([&] { return shows("settings-error"); }));
  EXPECT_EQ(tester.textOf(Key("settings-error")), tr("unexpected_error"));
  // The value reads as an explicit false, not as missing, once the failed write has been undone.
  EXPECT_EQ(Prefs::current()->getBool(kAdBlockDnsKey), std::optional<bool>(false));
  EXPECT_TRUE(propsOf("setting_changed").empty());
  tester.tap(byText(tr("adblock_dns_title")));  // shown off again: a tap asks for on
  drain();  // the refused write must leave the stored value, however long we wait
  EXPECT_EQ(Prefs::current()->getBool(kAdBlockDnsKey), std::optional<bool>(false));
  // The fixture's destructor does not reset the preferences, so the test does it here and does not
  // leave the refusing store behind.
  Prefs::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
