// The e-mail change page headless against the fake backend: the steps it lands on, the form's
// checks, the code step with its resend countdown on fake time, the provider sign-in and leaving.
#include "pages/email_change_page.h"

#include "login/auth_pages_fixture.h"
#include "pages/settings_page.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// An account that confirms with its password and has no open challenge, so the page lands on the
// form.
json regularState() {
  return {{"email", "user@quelvovpn.test"}, {"provider", "regular"}, {"confirm", "password"}};
}

// Opens the page signed in as "acc-1" and collects its events. The helpers lead to the form and to
// the code step, and they wait on conditions because the replies arrive over HTTP.
class EmailChangePageTest : public AuthPagesTest {
 protected:
  EmailChangePageTest() {
    signIn(token("acc-1", "s1"), "refresh-1");
    backend->on("POST", "/refresh-token",
                FakeResponse::success({{"access_token", token("acc-1", "s2")}}));
    // The sink is shared by all pages and captures this fixture, so the destructor has to take it
    // out again.
    EmailChangePageEvents::sink() = [this](const std::string& name,
                                           const nlohmann::ordered_json& props) {
      events.push_back({name, props});
    };
  }
  ~EmailChangePageTest() override { EmailChangePageEvents::sink() = nullptr; }

  // Sets the state the backend reports, opens the page and waits until the loading indicator is
  // gone. What is shown then depends on the state.
  void openPage(json state = regularState()) {
    backend->on("GET", "/account/email-change", FakeResponse::success(state));
    open(kEmailChangePageRoute, MakeEmailChangePage("profile"));
    // A failed assertion here leaves just the helper, and the test itself goes on.
    ASSERT_TRUE(until([&] { return !tester.exists(Key("email-change-loading")); }));
  }
  // Accounts that confirm with a provider have no password field, so the password is typed just
  // where the field exists.
  void fillForm(const std::string& email, const std::string& password = "secret") {
    tester.enterText(Key("email-change-new"), email);
    if (tester.exists(Key("email-change-password")))
      tester.enterText(Key("email-change-password"), password);
  }
  // Submits the form; the code step follows a started challenge.
  void requestCode(json challenge = {{"challenge_id", "c1"}, {"new_email_masked", "n***@x.io"}}) {
    // The reply is in place before the button is tapped, and the form has to be on screen already.
    backend->on("POST", "/account/email-change/start", FakeResponse::success(challenge));
    fillForm("new@x.io");
    tester.tap(Key("email-change-get-code"));
    ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-code")); }));
  }
  // The element shows the text (cards add their icon, buttons their letter case).
  bool says(const std::string& key, const std::string& text) {
    // A missing element counts as not showing the text, so the caller's expectation fails instead
    // of the lookup.
    if (!tester.exists(Key(key))) return false;
    return lowered(tester.textOf(Key(key))).find(lowered(text)) != std::string::npos;
  }
  // Works byte by byte; the cast to unsigned char is needed because std::tolower is undefined for
  // negative values.
  static std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  std::optional<nlohmann::ordered_json> lastEvent(const std::string& name) {
    // Searches from the end, so a repeated event is found in its latest form. Callers that use the
    // result directly rely on the event being there.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->first == name) return it->second;
    return std::nullopt;
  }
  // Waits for the result of the route opened last. An empty optional means it ended without a
  // bool, so comparing with false also proves that the page answered.
  std::optional<bool> popped() {
    EXPECT_TRUE(until([&] { return results.back().done(); }));
    const std::any r = results.back().get();
    const bool* b = std::any_cast<bool>(&r);
    return b ? std::optional<bool>(*b) : std::nullopt;
  }

  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
};

TEST_F(EmailChangePageTest, AnOpenChallengeLandsOnTheCodeStepWithoutAResend) {
  json state = regularState();
  state["pending"] = {{"challenge_id", "c7"}, {"new_email_masked", "n***@x.io"}};
  openPage(state);
  EXPECT_TRUE(tester.exists(Key("email-change-code")));
  // Six bullets: the challenge names no code length, and the default is 6.
  EXPECT_TRUE(tester.exists(byLabel("\u2022 \u2022 \u2022 \u2022 \u2022 \u2022")));
  // The challenge brings just a masked address, while a resend posts the full one, so neither the
  // button nor its countdown is shown.
  EXPECT_FALSE(tester.exists(Key("email-change-resend")));
  EXPECT_FALSE(tester.exists(Key("email-change-resend-wait")));
  ASSERT_TRUE(tester.exists(Key("email-change-other-address")));
  ASSERT_TRUE(lastEvent("email_change_opened"));
  EXPECT_EQ((*lastEvent("email_change_opened")),
            (nlohmann::ordered_json{
                {"source", "profile"}, {"confirm", "password"}, {"typo_fix", false}}));

  // The other-address link goes to the form without telling the backend.
  tester.tap(Key("email-change-other-address"));
  settle();
  EXPECT_TRUE(tester.exists(Key("email-change-new")));
  // The open challenge stays with the backend; leaving it for another address is not a cancel.
  EXPECT_TRUE(backend->requests("/account/email-change/cancel").empty());
}

TEST_F(EmailChangePageTest, ProviderAccountsSignInAgainInsteadOfAPassword) {
  for (const auto& [provider, name] :
       std::vector<std::pair<std::string, std::string>>{{"google", "Google"}, {"apple", "Apple"}}) {
    openPage({{"email", "user@quelvovpn.test"}, {"provider", provider}, {"confirm", "provider"}});
    // The button for signing in again takes the place of the password field.
    EXPECT_FALSE(tester.exists(Key("email-change-password"))) << provider;
    EXPECT_TRUE(says("email-change-reauth", tr("email_change_reauth_button", {{"provider", name}})))
        << provider;
    EXPECT_TRUE(tester.exists(Key("email-change-reauth-text")));
    // Closes the page so that the next provider opens a new one with its own state.
    navigator().pop();
    settle();
  }

  // A fresh provider sign-in asks for the code at once, without a password.
  openPage({{"email", "user@quelvovpn.test"},
            {"provider", "google"},
            {"confirm", "provider"},
            {"provider_fresh", true}});
  ASSERT_TRUE(tester.exists(Key("email-change-get-code")));
  requestCode();
  const auto sent = backend->requests("/account/email-change/start");
  ASSERT_EQ(sent.size(), 1u);
  // There was no password field to fill, and the body carries no empty password in its place.
  EXPECT_FALSE(bodyOf(sent[0]).contains("password"));
  // The login page was not opened: the fresh sign-in reported by the backend is enough.
  EXPECT_EQ(topRoute(), kEmailChangePageRoute);
}

TEST_F(EmailChangePageTest, TheFormRefusesWhatTheBackendWouldWithoutARequest) {
  json state = regularState();
  // The letter outside ASCII lets the cases below test how the new address is compared with the
  // current one.
  state["email"] = "jürgen@quelvovpn.test";
  openPage(state);
  struct Case {
    const char* email;
    const char* password;
    const char* error;
  };
  // The cases cover an address without a valid form, the current address in another spelling, and
  // a missing password. The "ü" is typed as "Ü" once, and spaces at the ends are dropped before
  // the comparison, while a space inside the address makes it invalid.
  const std::vector<Case> cases = {
      {"not-an-address", "pw", "email_change_err_invalid_email"},
      {"a@b", "pw", "email_change_err_invalid_email"},
      {"a b@c.de", "pw", "email_change_err_invalid_email"},
      {"a\u00A0b@c.de", "pw", "email_change_err_invalid_email"},
      // Letter case beyond ASCII and white space beyond ASCII (a no-break space) do not count.
      {"  JÜRGEN@QuelvoVPN.test ", "pw", "email_change_err_same_email"},
      {"\u00A0Jürgen@quelvovpn.test\u2003", "pw", "email_change_err_same_email"},
      {"new@x.io", "", "email_change_err_password_required"},
  };
  // All cases are typed into the same page, so each submission has to replace the message of the
  // one before.
  for (const auto& c : cases) {
    fillForm(c.email, c.password);
    tester.tap(Key("email-change-get-code"));
    settle();
    EXPECT_TRUE(says("email-change-error", tr(c.error))) << c.email;
  }
  // Checked once after the loop, so it covers all the cases together.
  EXPECT_TRUE(backend->requests("/account/email-change/start").empty());

  // A pasted address keeps none of the no-break spaces around it.
  backend->on("POST", "/account/email-change/start",
              FakeResponse::success({{"challenge_id", "c1"}}));
  // The default password refills the field that the last case left empty, so just the address is
  // under test.
  fillForm("\u00A0new@x.io\u00A0");
  tester.tap(Key("email-change-get-code"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-code")); }));
  EXPECT_EQ(bodyOf(backend->requests("/account/email-change/start").at(0))["new_email"],
            "new@x.io");
}

TEST_F(EmailChangePageTest, TheResendBarCountsDownAndAResendAsksForTheSameAddress) {
  openPage();
  requestCode({{"challenge_id", "c1"}, {"resend_in", 60}});
  EXPECT_EQ(bodyOf(backend->requests("/account/email-change/start")[0]),
            (json{{"new_email", "new@x.io"},
                  {"password", "secret"},
                  {"language", "en"},
                  {"source", "profile"}}));
  // The first code for an address is not a resend; the tap further down turns this value to true.
  EXPECT_EQ(lastEvent("email_change_code_requested")->at("resend"), false);
  EXPECT_NE(tester.textOf(Key("email-change-resend-wait")).find("60"), std::string::npos);
  // The value is in milliseconds: 59 of the 60 seconds pass and 1 is left, so the countdown still
  // stands in place of the button.
  tester.pump(Duration(59'000));
  EXPECT_NE(tester.textOf(Key("email-change-resend-wait")).find("1"), std::string::npos);
  EXPECT_FALSE(tester.exists(Key("email-change-resend")));
  // The last second ends the wait, and the button takes over.
  tester.pump(Duration(1'000));
  ASSERT_TRUE(tester.exists(Key("email-change-resend")));

  backend->clearRequests();
  tester.tap(Key("email-change-resend"));
  // An event of this name exists since the first request, so waiting for its presence would end at
  // once. The value of `resend` tells the two apart.
  ASSERT_TRUE(
      until([&] { return lastEvent("email_change_code_requested")->at("resend") == true; }));
  // The form is no longer shown, so the address must have been kept from the first request.
  EXPECT_EQ(bodyOf(backend->requests("/account/email-change/start").at(0))["new_email"],
            "new@x.io");
}

TEST_F(EmailChangePageTest, ConfirmFailuresKeepOrLeaveTheCodeStep) {
  openPage();
  requestCode({{"challenge_id", "c1"}, {"resend_in", 60}});

  // A code of the wrong length never leaves the page.
  tester.enterText(Key("email-change-code"), "123");
  tester.tap(Key("email-change-confirm"));
  settle();
  EXPECT_TRUE(says("email-change-error", tr("email_change_err_code_length")));
  EXPECT_TRUE(backend->requests("/account/email-change/confirm").empty());

  // An expired code can be replaced, so the page stays on the code step and offers the resend at
  // once, although none of the 60 seconds of the countdown were pumped here.
  backend->on("POST", "/account/email-change/confirm",
              FakeResponse::json(422, {{"error_code", "code_expired"}}));
  tester.enterText(Key("email-change-code"), "123456");
  tester.tap(Key("email-change-confirm"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-resend")); }));
  EXPECT_TRUE(says("email-change-error", tr("email_change_err_code_expired")));
  EXPECT_EQ(lastEvent("email_change_result")->at("result"), "code_expired");

  // Here the address itself cannot be used, and a new code would not help, so the page goes back
  // to the form and shows the message there.
  backend->on("POST", "/account/email-change/confirm",
              FakeResponse::json(409, {{"error_code", "email_unavailable"}}));
  tester.enterText(Key("email-change-code"), "123456");
  tester.tap(Key("email-change-confirm"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-new")); }));
  EXPECT_TRUE(says("email-change-error", tr("email_change_err_email_unavailable")));
}

TEST_F(EmailChangePageTest, ASignInThatEndsInAnotherAccountMakesThePageUnavailable) {
  openPage({{"email", "user@quelvovpn.test"}, {"provider", "google"}, {"confirm", "provider"}});
  fillForm("new@x.io");
  tester.tap(Key("email-change-reauth"));
  settle();
  ASSERT_EQ(topRoute(), kLoginPageRoute);
  // The held token changes its owner from "acc-1" to "acc-2" while the login page is open. The
  // login still answers true below, so the page has to compare the accounts itself and cannot go
  // by that answer.
  MyAPI::_setAccessToken(token("acc-2", "s5"));
  navigator().pop(true);
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-unavailable")); }));
  EXPECT_TRUE(says("email-change-unavailable", tr("email_change_err_other_account")));
  // Neither loading again nor another sign-in is offered once the account is a different one.
  EXPECT_FALSE(tester.exists(Key("email-change-retry")));
  EXPECT_FALSE(tester.exists(Key("email-change-sign-in")));
  EXPECT_EQ(lastEvent("email_change_reauth_result")->at("result"), "failed");
  // The address typed before the sign-in must not be requested for the other account.
  EXPECT_TRUE(backend->requests("/account/email-change/start").empty());
}

TEST_F(EmailChangePageTest, AProviderSignInIsAFullSignInAndThenRequestsTheCode) {
  openPage({{"email", "user@quelvovpn.test"}, {"provider", "google"}, {"confirm", "provider"}});
  // Both counters must grow here, unlike after a confirmed change, because signing in at the
  // provider starts a new session even for the same account.
  const int64_t revision = MyAPI::accountRevision().value();
  const int64_t generation = MyAPI::_authGeneration();
  backend->on("POST", "/sign-in",
              FakeResponse::success({{"token", token("acc-1", "s8")}, {"refresh_token", "r8"}}));
  backend->on("POST", "/account/email-change/start",
              FakeResponse::success({{"challenge_id", "c1"}}));
  // The address is typed before the sign-in and has to survive it: after the login page closes,
  // the code is requested without another tap.
  fillForm("new@x.io");
  tester.tap(Key("email-change-reauth"));
  settle();
  ASSERT_EQ(topRoute(), kLoginPageRoute);
  // The sign-in the login page runs: a new authentication attempt adopting the pair.
  ASSERT_TRUE(
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "user@quelvovpn.test", "password"))
          .isSuccess());
  // The answer true from the login page is what lets the waiting page go on.
  navigator().pop(true);
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-code")); }));
  EXPECT_GT(MyAPI::accountRevision().value(), revision);
  EXPECT_GT(MyAPI::_authGeneration(), generation);
  const auto sent = backend->requests("/account/email-change/start");
  ASSERT_EQ(sent.size(), 1u);
  // The provider sign-in replaces the password, so the request carries none.
  EXPECT_FALSE(bodyOf(sent[0]).contains("password"));
  EXPECT_EQ(lastEvent("email_change_reauth_result")->at("result"), "ok");
}

TEST_F(EmailChangePageTest, LeavingReportsTheStepAndAnswersWhetherTheAddressChanged) {
  // While loading: false, nothing reported.
  backend->on("GET", "/account/email-change", FakeResponse::success(regularState()).after(300ms));
  // Opened directly, because openPage() would wait for the loading to end, and the tap has to come
  // before the delayed reply.
  open(kEmailChangePageRoute, MakeEmailChangePage("profile"));
  tester.tap(Key("email-change-back"));
  EXPECT_EQ(popped(), false);
  drain();  // past the load's delay: nothing may be reported
  EXPECT_FALSE(lastEvent("email_change_cancelled"));

  // The form by the system back: false with the step.
  openPage();
  tester.backButton();
  settle();
  // The system back button gives the same answer as the page's own, not an empty result.
  EXPECT_EQ(popped(), false);
  ASSERT_TRUE(lastEvent("email_change_cancelled"));
  EXPECT_EQ(lastEvent("email_change_cancelled")->at("step"), "form");
  // Drops the cancel just reported, otherwise the last check of this test would find it.
  events.clear();

  // Done: true, nothing reported; the new token was adopted.
  const std::string fresh = token("acc-1", "s3", 3600, "new@x.io");
  openPage();
  requestCode();
  backend->on("POST", "/account/email-change/confirm",
              FakeResponse::success({{"email", "new@x.io"}, {"access_token", fresh}}));
  tester.enterText(Key("email-change-code"), "123456");
  tester.tap(Key("email-change-confirm"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-success")); }));
  EXPECT_EQ(lastEvent("email_change_result")->at("result"), "changed");
  // The page reports the change once the new token is held, so what opens next already uses it.
  EXPECT_EQ(MyAPI::_accessToken(), fresh);
  // Leaving by this button is the one way in this test that answers true.
  tester.tap(Key("email-change-done"));
  EXPECT_EQ(popped(), true);
  EXPECT_FALSE(lastEvent("email_change_cancelled"));
}

TEST_F(EmailChangePageTest, CancellingTheCodeTellsTheBackendAndLeaves) {
  openPage();
  requestCode();
  backend->on("POST", "/account/email-change/cancel", FakeResponse::success());
  tester.tap(Key("email-change-cancel"));
  // Cancelling answers false, like any leave without a changed address.
  EXPECT_EQ(popped(), false);
  // The page's answer does not prove that the request has arrived, so the test waits for it before
  // reading its body.
  ASSERT_TRUE(until([&] { return !backend->requests("/account/email-change/cancel").empty(); }));
  EXPECT_EQ(bodyOf(backend->requests("/account/email-change/cancel")[0]),
            (json{{"challenge_id", "c1"}}));
  // The same event as when leaving the form, told apart by its step.
  EXPECT_EQ(lastEvent("email_change_cancelled")->at("step"), "code");
}

TEST_F(EmailChangePageTest, ASignedOutStateOffersASignInAndOthersARetry) {
  backend->on("GET", "/account/email-change",
              FakeResponse::json(401, {{"error_code", "session_confirmation_required"}}));
  open(kEmailChangePageRoute, MakeEmailChangePage("profile"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-unavailable")); }));
  // Loading again would meet the same refusal, so the session failure offers the sign-in and no
  // retry.
  EXPECT_TRUE(tester.exists(Key("email-change-sign-in")));
  EXPECT_FALSE(tester.exists(Key("email-change-retry")));
  navigator().pop();
  settle();

  // An empty 500 has no code and reads as the general error, which may pass, so the retry is
  // offered.
  backend->on("GET", "/account/email-change", FakeResponse::text(500, ""));
  open(kEmailChangePageRoute, MakeEmailChangePage("profile"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-retry")); }));
  // The new reply has to be set before the tap, since the retry requests the state again.
  backend->on("GET", "/account/email-change", FakeResponse::success(regularState()));
  tester.tap(Key("email-change-retry"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("email-change-new")); }));
}

TEST_F(EmailChangePageTest, TheSettingsHubOpensThePageFromTheProfile) {
  backend->on("GET", "/account/email-change", FakeResponse::success(regularState()));
  // The hook runs the settings page's own loader, and the entry for the address is waited for
  // because it appears after the page has opened.
  SettingsPage::hooks().emailChangeState = &SettingsPage::loadEmailChangeState;
  open("settings", MakeSettingsPage([] {}));
  ASSERT_TRUE(until([&] { return tester.exists(Key("settings-email-change")); }));
  tester.tap(Key("settings-email-change"));
  settle();
  EXPECT_EQ(topRoute(), kEmailChangePageRoute);
  // The event follows the loading of the state, later than the route change, so its presence is
  // awaited before its source is read.
  ASSERT_TRUE(until([&] { return lastEvent("email_change_opened").has_value(); }));
  EXPECT_EQ(lastEvent("email_change_opened")->at("source"), "profile");
}

}  // namespace
}  // namespace quelvo::testing
