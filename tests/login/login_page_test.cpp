// The login page: input checks before any request, the request itself, ownership of its attempt,
// the alternatives and TV mode.
#include "pages/login_page.h"

#include <glib.h>

#include <map>

#include "auth_pages_fixture.h"
#include "pages/signup_page.h"
#include "services/my_api/http/http_client.h"
#include "support/url_query.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

// Each test registers the backend's answer, opens the page, types and taps through widget keys,
// and then checks what the attempt left behind: the route on top, the page's result in
// results.back(), the session in MyAPI, the keyring and the daemon calls. The answer has to be
// registered before the tap that sends the request. Waiting takes different forms: settle() and
// pump() move the page on, until() waits for something that must happen, and drain() gives a late
// answer time to arrive before a test asserts that nothing came of it.
class LoginPageTest : public AuthPagesTest {
 protected:
  void openLogin(std::optional<std::string> email = std::nullopt,
                 std::optional<LoginAutoStart> autoStart = std::nullopt) {
    open(kLoginPageRoute, MakeLoginPage(std::move(email), autoStart));
  }
  void fill(const std::string& email, const std::string& password) {
    tester.enterText(Key("login-email"), email);
    tester.enterText(Key("login-password"), password);
  }
  // A delay keeps the request in flight, so a test can submit again or leave the page while it is
  // busy; by default there is none.
  void replySignedIn(std::chrono::milliseconds after = 0ms) {
    backend->on("POST", "/sign-in",
                FakeResponse::success({{"token", token("acc-1", "s1")}}).after(after));
  }
};

TEST_F(LoginPageTest, InputErrorsSendNothingAndFocusTheFieldToFix) {
  struct Case {
    const char* email;
    const char* password;
    const char* error;
    const char* focused;  // nullptr: no field asked for focus
  };
  const std::vector<Case> cases = {
      {"", "", "please_enter_data", "login-email"},
      {"  ", "secret1", "please_enter_data", "login-email"},
      {"a@b.cd", "", "please_enter_data", "login-password"},
      {"a@b.c", "secret1", "incorrect_email", "login-email"},
      {"a b@c.de", "secret1", "incorrect_email", "login-email"},
      {"a@b.cd", "12345", "password_must_be_at_least_6_characters_long", nullptr},
      {"a@b.cd", "äöüäö", "password_must_be_at_least_6_characters_long", nullptr},
  };
  openLogin();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password);
    fill(c.email, c.password);
    tester.tap(Key("login-button"));
    tester.pump();
    EXPECT_EQ(tester.textOf(Key("login-error")), tr(c.error));
    // Key needs a real string, so the rows with nullptr skip this check.
    if (c.focused) {
      EXPECT_TRUE(tester.hasFocus(Key(c.focused)));
    }
  }
  EXPECT_TRUE(backend->requests("/sign-in").empty());
  EXPECT_EQ(topRoute(), kLoginPageRoute);
}

TEST_F(LoginPageTest, SendsTheTrimmedAddressAndThePasswordAsTypedThenClosesWithTrue) {
  replySignedIn();
  openLogin();
  // Six spaces just meet the minimum length and would be empty if trimmed, so this password shows
  // that only the address loses its outer blanks.
  fill("  user@quelvovpn.test \t", "      ");
  tester.tap(Key("login-button"));
  ASSERT_TRUE(until([&] { return results.back().done(); }));
  const auto sent = backend->requests("/sign-in");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(bodyOf(sent[0])["email"], "user@quelvovpn.test");
  EXPECT_EQ(bodyOf(sent[0])["password"], "      ");
  const std::any result = results.back().get();
  // The pointer form of any_cast gives null for a wrong type, so a result that is no bool fails
  // here instead of throwing in the next check.
  ASSERT_TRUE(std::any_cast<bool>(&result));
  EXPECT_TRUE(std::any_cast<bool>(result));
  EXPECT_TRUE(MyAPI::auth());
}

TEST_F(LoginPageTest, ASecondSubmitWhileBusySendsOneRequestAndIsLogged) {
  LogCapture log;
  // The 200 ms leave room for the second submit while the first request is still unanswered.
  replySignedIn(200ms);
  openLogin();
  fill("user@quelvovpn.test", "secret1");
  tester.tap(Key("login-button"));
  tester.pump();
  EXPECT_TRUE(tester.exists(Key("login-loading")));
  EXPECT_FALSE(tester.exists(Key("login-button")));
  // The loading sign has taken the button's place, so the second submit has to come from the
  // keyboard: the tap focuses the password field and Enter submits from there.
  tester.tap(Key("login-password"));
  tester.sendKey("Enter");
  ASSERT_TRUE(until([&] { return results.back().done(); }));
  EXPECT_EQ(backend->requests("/sign-in").size(), 1u);
  EXPECT_TRUE(log.contains("[LOGIN] Login already in progress, ignoring duplicate call"));
}

TEST_F(LoginPageTest, AFailureShowsItsMessageAndTheButtonAgain) {
  // The page answers a 401 with its own translated text; the server's "nope" must not appear.
  backend->on("POST", "/sign-in", FakeResponse::refusal(401, "nope"));
  openLogin();
  fill("user@quelvovpn.test", "secret1");
  tester.tap(Key("login-button"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("login-error")); }));
  EXPECT_EQ(tester.textOf(Key("login-error")), tr("invalid_email_or_password"));
  EXPECT_TRUE(tester.exists(Key("login-button")));
  EXPECT_FALSE(MyAPI::auth());
}

TEST_F(LoginPageTest, LeavingWhileTheRequestRunsAdoptsNothing) {
  replySignedIn(150ms);
  openLogin();
  fill("user@quelvovpn.test", "secret1");
  tester.tap(Key("login-button"));
  // Going back before the request has reached the backend would leave no answer to drop, and the
  // checks below would prove nothing.
  ASSERT_TRUE(until([&] { return !backend->requests("/sign-in").empty(); }));
  tester.tap(Key("auth-back"));
  settle();
  EXPECT_EQ(depth(), 1u);
  // Past the answer's delay: the superseded answer has arrived and been dropped.
  drain();  // the dropped answer must sign nothing in, however long we wait
  // A sign-in leaves its mark in several places, so the session, the stored token and the daemon
  // calls are each checked.
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_EQ(keyring->values.count("access_token"), 0u);
  EXPECT_TRUE(daemonMethods().empty());
}

TEST_F(LoginPageTest, TheApprovalTileWantsAValidAddressFirst) {
  openLogin();
  tester.tap(Key("login-approval-button"));
  tester.pump();
  EXPECT_EQ(tester.textOf(Key("login-approval-error")), tr("login_approval_email_required"));
  EXPECT_TRUE(tester.hasFocus(Key("login-email")));
  EXPECT_EQ(topRoute(), kLoginPageRoute);

  // A refused start is enough here: the wait page still receives the address, and its failed stage
  // offers the way back to the password.
  backend->on("POST", "/login-approval/start", FakeResponse::refusal(500, "down"));
  tester.enterText(Key("login-email"), " user@quelvovpn.test ");
  tester.tap(Key("login-approval-button"));
  settle();
  EXPECT_EQ(topRoute(), kLoginApprovalWaitRoute);
  ASSERT_TRUE(until([&] { return tester.exists(Key("login-approval-failed")); }));
  EXPECT_EQ(bodyOf(backend->requests("/login-approval/start").at(0))["email"],
            "user@quelvovpn.test");
  tester.tap(Key("login-approval-secondary"));  // with the password
  settle();
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  // Coming back this way puts the focus on the password, as the address is already filled in, and
  // clears the error of the first, empty attempt.
  EXPECT_TRUE(tester.hasFocus(Key("login-password")));
  EXPECT_FALSE(tester.exists(Key("login-approval-error")));
}

TEST_F(LoginPageTest, AnAlternativeTileLightsUpWhilePressedOrFocusedOver200Milliseconds) {
  openLogin();
  const Key tile("login-approval-button");
  auto alpha = [&] { return tester.colorOf(tile).value_or(Color{}).a; };
  const double resting = alpha();
  ASSERT_GT(resting, 0);
  tester.pressDown(tile);
  // 100 ms is half of the 200 ms fade, so the alpha must lie strictly between its ends; the next
  // 300 ms take it well past the end.
  tester.pump(Duration(100));
  const double halfway = alpha();
  tester.pump(Duration(300));
  const double lit = alpha();
  EXPECT_GT(lit, halfway);
  EXPECT_GT(halfway, resting);
  // Cancelling the press instead of releasing it lets the tile fade back without opening the
  // approval page, which the route check at the end relies on.
  tester.pressCancel();
  tester.pump(Duration(300));
  EXPECT_EQ(alpha(), resting);

  // The keyboard's focus lights it as well.
  for (int i = 0; i < 12 && alpha() != lit; ++i) {
    tester.sendKey("Tab");
    tester.pump(Duration(300));
  }
  EXPECT_EQ(alpha(), lit);
  EXPECT_EQ(topRoute(), kLoginPageRoute);
}

TEST_F(LoginPageTest, TheQrTileOpensTheQrRoute) {
  openLogin();
  tester.tap(Key("login-qr-button"));
  settle();
  EXPECT_EQ(topRoute(), kLoginQrRoute);
}

TEST_F(LoginPageTest, AutoStartWithGoogleOpensTheBrowserAfterTheFirstFrameAndAppleDoesNothing) {
  openLogin(std::nullopt, LoginAutoStart::apple);
  drain();  // Apple must open nothing, however long we wait
  EXPECT_TRUE(platform.urls->launched.empty());
  // The first login page is closed so that the second one opens on the bare root again.
  tester.tap(Key("auth-back"));
  settle();

  openLogin(std::nullopt, LoginAutoStart::google);
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty(); }));
  // The challenge in the address shows that the browser flow uses PKCE.
  EXPECT_NE(platform.urls->launched.front().find("code_challenge="), std::string::npos);
  EXPECT_TRUE(tester.exists(Key("login-loading")));
}

TEST_F(LoginPageTest, GoogleInTheBrowserSignsInAndClosesThePage) {
  backend->on("POST", "/oauth/google/desktop",
              FakeResponse::success({{"token", token("acc-g", "sg")}}));
  openLogin();
  tester.tap(Key("login-google-button"));
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty(); }));
  // The redirect address is read from the launched URL, since the test has to call back exactly
  // where the page is listening.
  auto q = queryOf(platform.urls->launched.front());
  ASSERT_FALSE(q["redirect_uri"].empty());

  // The user's browser comes back to the loopback server.
  BaseOptions options;
  options.validateStatus = acceptEveryStatus;
  options.responseType = ResponseType::Text;
  HttpClient browser(options);
  Task<HttpResponse> back = browser.get(q["redirect_uri"] + "/?code=the-code");
  ASSERT_TRUE(until([&] { return results.back().done(); }));
  // The browser's own request is awaited too, because its client and task are locals of this test.
  ASSERT_TRUE(until([&] { return back.done(); }));
  EXPECT_EQ(bodyOf(backend->requests("/oauth/google/desktop").at(0))["code"], "the-code");
  const std::any result = results.back().get();
  ASSERT_TRUE(std::any_cast<bool>(&result));
  EXPECT_TRUE(MyAPI::auth());
}

TEST_F(LoginPageTest, ABrowserThatDoesNotOpenEndsTheGoogleSignInQuietly) {
  // The launch is still recorded, but reports that no browser opened.
  platform.urls->answer = false;
  openLogin();
  tester.tap(Key("login-google-button"));
  // The login button is there before the tap as well, so waiting for it alone could end before the
  // attempt has begun; the recorded launch rules that out.
  ASSERT_TRUE(until(
      [&] { return !platform.urls->launched.empty() && tester.exists(Key("login-button")); }));
  EXPECT_FALSE(tester.exists(Key("login-error")));
  EXPECT_TRUE(platform.alerts->shown.empty());
  EXPECT_TRUE(backend->requests("/oauth/google/desktop").empty());
  EXPECT_EQ(topRoute(), kLoginPageRoute);
}

TEST_F(LoginPageTest, TvModeShowsTheQrBlockAndOnlyTheGoogleButton) {
  // TV mode is set before the page opens, so that its first build already has the TV layout.
  tester.setTvMode(true);
  openLogin();
  EXPECT_TRUE(tester.exists(Key("tv-qr-sign-in")));
  EXPECT_TRUE(shows("tv_qr_or_email"));
  EXPECT_TRUE(tester.exists(Key("login-google-button")));
  EXPECT_FALSE(tester.exists(Key("login-qr-button")));
  EXPECT_FALSE(tester.exists(Key("login-approval-button")));
  EXPECT_EQ(tester.sizeOf(Key("login-google-button")).width, 260);
}

TEST_F(LoginPageTest, TheSignUpPageHandsBackTheAddressToSignInWith) {
  openLogin("  first@quelvovpn.test ");
  // A one-character password fails the page's own check, which puts up an error without a request;
  // the return from sign-up must clear it.
  fill("first@quelvovpn.test", "1");
  tester.tap(Key("login-button"));
  tester.pump();
  ASSERT_TRUE(tester.exists(Key("login-error")));
  tester.tap(Key("login-signup"));
  settle();
  ASSERT_EQ(topRoute(), kSignUpRoute);
  EXPECT_EQ(tester.textOf(Key("signup-email")), "first@quelvovpn.test");
  // The blanks show that the address is trimmed on its way back to the login page.
  tester.enterText(Key("signup-email"), " other@quelvovpn.test ");
  tester.tap(Key("signup-login"));
  settle();
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  EXPECT_EQ(tester.textOf(Key("login-email")), "other@quelvovpn.test");
  EXPECT_FALSE(tester.exists(Key("login-error")));
}

}  // namespace
}  // namespace quelvo::testing
