// The delete-account page headless against the fake backend: the password checks before the
// native dialog, the billing notices, no action while the billing loads, success popping true and
// a flow for another account offering nothing.
#include "pages/delete_account_page.h"

#include "channels/app_lifecycle.h"
#include "login/auth_pages_fixture.h"
#include "pages/settings_page.h"
#include "services/my_api/endpoint_config.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The application's life cycle as the test moves it.
class TestLifecycle : public AppLifecycle {
 public:
  AppLifecycleState state() override { return state_; }
  Subscription addStateListener(std::function<void(AppLifecycleState)> listener) override {
    listeners_.push_back(std::move(listener));
    return Subscription();
  }
  void setExitHandler(std::function<Task<void>()>) override {}
  // The new state is stored before the listeners run, so a listener that calls state() reads the
  // new value and not the previous one.
  void setState(AppLifecycleState s) {
    state_ = s;
    for (auto& l : listeners_) l(s);
  }

 private:
  AppLifecycleState state_ = AppLifecycleState::resumed;
  std::vector<std::function<void(AppLifecycleState)>> listeners_;
};

// Each test starts signed in as acc-1, with default replies under which a deletion by password
// succeeds. A test changes the outcome by registering another reply for the same route, which
// takes the place of the default one.
class DeleteAccountPageTest : public AuthPagesTest {
 protected:
  // The primary base has to point at the fake backend before a page opens, since the deletion
  // requests go there and not to the built-in address. The defaults describe a password account
  // without subscriptions.
  DeleteAccountPageTest() {
    EndpointConfig config = EndpointConfig::builtIn();
    config.api.primary = backend->apiBase(0);
    EndpointConfig::setCurrentForTest(config);
    signIn(token("acc-1", "s1"), "refresh-1");
    backend->on("GET", "/account/registration-provider",
                FakeResponse::success({{"registration_provider", "regular"}}));
    billing(json::array());
    backend->on("POST", "/account/delete",
                FakeResponse::success({{"deleted", true}, {"status", "deleted"}}));
  }
  // The endpoint configuration is static and outlives the fixture, so it is reset here; otherwise
  // the next test would inherit the address of this test's backend.
  ~DeleteAccountPageTest() override { EndpointConfig::resetForTest(); }
  // Replaces the billing reply for the reads that follow. A page that has already read its billing
  // keeps what it shows until it asks again.
  void billing(json subscriptions) {
    backend->on("GET", "/account/deletion-billing",
                FakeResponse::success({{"complete", true}, {"subscriptions", subscriptions}}));
  }
  // Waiting for the delete button also waits for the billing, because the button stays hidden
  // until that reply is in. Tests that look at the loading phase, or at a flow without this
  // button, call open() themselves. A failed ASSERT here ends only this helper, and the calling
  // test runs on.
  void openPage() {
    open(kDeleteAccountRoute, MakeDeleteAccountPage());
    ASSERT_TRUE(until([&] { return tester.exists(Key("delete")); }));
  }
  // The tap happens inside this helper, so a test that expects the native dialog queues its answer
  // in platform.alerts->answers beforehand.
  void typePassword(const std::string& text) {
    tester.enterText(Key("delete-password"), text);
    tester.tap(Key("delete"));
    settle();
  }
};

TEST_F(DeleteAccountPageTest, APasswordIsCheckedBeforeTheDialogAndACancelKeepsIt) {
  openPage();
  // Five characters are one short of the minimum of six, so the error shows on the page and the
  // dialog is not reached.
  typePassword("12345");
  EXPECT_TRUE(shows("password_must_be_at_least_6_characters_long"));
  EXPECT_TRUE(platform.alerts->shown.empty());
  // Answers are button indexes: 1 cancels and 0 confirms.
  platform.alerts->answers.push_back(1);  // cancel
  typePassword("secret-pass");
  // The one dialog shown belongs to the second attempt. The valid password also clears the earlier
  // length error, and the cancel leaves the page open with nothing sent.
  ASSERT_EQ(platform.alerts->shown.size(), 1u);
  EXPECT_EQ(platform.alerts->shown[0].title, tr("delete_account_title"));
  EXPECT_FALSE(shows("password_must_be_at_least_6_characters_long"));
  EXPECT_TRUE(tester.exists(Key("delete")));
  EXPECT_TRUE(backend->requests("/account/delete").empty());

  platform.alerts->answers.push_back(0);  // confirm
  // The password isn't typed again. The request body below can hold "secret-pass" only if the
  // field kept it through the cancel.
  tester.tap(Key("delete"));
  ASSERT_TRUE(until([&] { return results.back().done(); }));
  EXPECT_EQ(backend->requests("/account/delete").at(0).json(), (json{{"password", "secret-pass"}}));
  // The page pops with a bool inside std::any; true tells the opener that the account is gone. By
  // then the session has been cleared too.
  EXPECT_EQ(std::any_cast<bool>(results.back().get()), true);
  EXPECT_FALSE(MyAPI::auth());
}

// A notice and its store button are decided separately. A Google Play renewal that is on gives a
// notice without a button, an unknown one adds the button, Apple with renewal on gets both, and a
// site subscription with renewal off gets neither.
TEST_F(DeleteAccountPageTest, BillingNoticesOfferTheStoreOnlyWhereItHelps) {
  struct Case {
    const char* name;
    json entry;
    bool notice;
    const char* button;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {"googleplay on", {{"provider", "googleplay"}, {"renewal", "on"}}, true, nullptr},
      {"googleplay unknown",
       {{"provider", "googleplay"}, {"renewal", "unknown"}},
       true,
       "delete_account_manage_google"},
      {"apple on", {{"provider", "apple"}, {"renewal", "on"}}, true, "delete_account_manage_apple"},
      {"site off", {{"provider", "site"}, {"renewal", "off"}}, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    billing(json::array({c.entry}));
    openPage();
    // The notice key is built from the provider, so the Apple case looks for
    // "delete-billing-apple".
    const std::string provider = c.entry["provider"];
    EXPECT_EQ(tester.exists(Key("delete-billing-" + provider)), c.notice);
    // Both buttons are checked in every case, so a store button of the wrong provider fails as
    // well. The test of c.button comes first because a std::string can't be built from nullptr.
    for (const char* button : {"delete_account_manage_google", "delete_account_manage_apple"})
      EXPECT_EQ(tester.exists(Key(button)), c.button && std::string(c.button) == button) << button;
    EXPECT_FALSE(tester.exists(Key("delete-billing-unavailable")));
    // Leaving the page lets the next case open a new one, which reads the billing reply registered
    // for that case.
    tester.tap(Key("delete-account-back"));
    settle();
  }
}

TEST_F(DeleteAccountPageTest, NoActionWhileTheBillingLoadsAndUnknownBillingOffersARetry) {
  // The delay of 300 ms keeps the billing open long enough to observe the page without it; the
  // refusal that follows then leads to the retry part of the test.
  backend->on("GET", "/account/deletion-billing", FakeResponse::refusal(500, "down").after(300ms));
  open(kDeleteAccountRoute, MakeDeleteAccountPage());
  ASSERT_TRUE(until([&] { return !backend->requests("/account/registration-provider").empty(); }));
  // Everything else answered, the billing still on its way: no action may show meanwhile.
  ASSERT_TRUE(until([&] {
    return !backend->requests("/account/deletion-billing").empty() && quiet->unanswered() == 1;
  }));
  EXPECT_FALSE(tester.exists(Key("delete")));
  ASSERT_TRUE(until([&] { return tester.exists(Key("delete-billing-unavailable")); }));
  // Unknown billing does not block the deletion: the button appears together with the notice and
  // its retry.
  EXPECT_TRUE(tester.exists(Key("delete")));
  // The good reply is registered before the tap, so the retry receives it and the notice goes
  // away.
  billing(json::array());
  tester.tap(Key("delete_account_billing_retry"));
  ASSERT_TRUE(until([&] { return !tester.exists(Key("delete-billing-unavailable")); }));
}

TEST_F(DeleteAccountPageTest, AFlowForAnotherAccountShowsTheErrorAndNoButton) {
  openPage();
  // The tokens change first and the revision is raised afterwards, so code that reacts to the
  // revision already finds acc-2 signed in.
  signIn(token("acc-2", "s2"), "refresh-2");
  MyAPI::_raiseAccountRevision();
  settle();
  EXPECT_TRUE(shows("p05_account_identity_changed"));
  // The list covers the password button and the buttons of the browser flow, so no way on is left
  // for the account the page was opened for.
  for (const char* key : {"delete", "p05_retry", "p05_sign_in_again", "p05_open_provider"})
    EXPECT_FALSE(tester.exists(Key(key))) << key;
}

TEST_F(DeleteAccountPageTest, AResumeReadsTheBillingAgainAndPollsAtOnce) {
  auto lifecycle = std::make_shared<TestLifecycle>();
  // Registered before the page opens, so that the page listens to this life cycle and setState()
  // below reaches it.
  platform.registry.registrarFor("lifecycle").provide<AppLifecycle>(lifecycle);
  const std::string id = "p05_" + std::string(43, 'f');
  backend->on("GET", "/account/registration-provider",
              FakeResponse::success({{"registration_provider", "google"},
                                     {"deletion_confirmation",
                                      {{"version", 1},
                                       {"grant_required", true},
                                       {"mode", "provider_confirmation"},
                                       {"transport", "purpose_bound_browser"},
                                       {"proof", "new_provider_authorization_response"}}}}));
  backend->on("POST", "/account/delete/reauth/start",
              FakeResponse::success(
                  {{"challenge_id", id},
                   {"expires_in", 300},
                   {"purpose", "account_delete"},
                   {"email_code_required", false},
                   {"proof", "new_provider_authorization_response"},
                   {"launch_url", "/api/account/oauth-action/browser?challenge_id=" + id}}));
  backend->on("GET", "/account/delete/reauth/status",
              FakeResponse::success(
                  {{"status", "launched"}, {"expires_in", 280}, {"purpose", "account_delete"}}));
  open(kDeleteAccountRoute, MakeDeleteAccountPage());
  // With provider confirmation the page offers this button in place of the password step, so
  // openPage(), which waits for "delete", is not used here.
  ASSERT_TRUE(until([&] { return tester.exists(Key("p05_open_provider")); }));
  tester.tap(Key("p05_open_provider"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("p05_check_status")); }));
  EXPECT_EQ(platform.urls->launched.size(), 1u);
  lifecycle->setState(AppLifecycleState::hidden);
  // Both counts are taken while the application is hidden, so the opening reads and earlier polls
  // don't count as effects of the resume. Afterwards each must have grown by exactly one.
  const size_t billings = backend->requests("/account/deletion-billing").size();
  const size_t polls = backend->requests("/account/delete/reauth/status").size();
  lifecycle->setState(AppLifecycleState::resumed);
  ASSERT_TRUE(until([&] {
    return backend->requests("/account/deletion-billing").size() == billings + 1 &&
           backend->requests("/account/delete/reauth/status").size() == polls + 1;
  }));
}

TEST_F(DeleteAccountPageTest, TheSettingsHubOpensThePage) {
  tester.setSize({480, 2600});  // the whole hub, its last button included
  open("settings", MakeSettingsPage([] {}));
  ASSERT_TRUE(until([&] { return tester.exists(Key("settings-delete-account")); }));
  tester.tap(Key("settings-delete-account"));
  EXPECT_TRUE(until([&] { return topRoute() == kDeleteAccountRoute; })) << topRoute();
}

}  // namespace
}  // namespace quelvo::testing
