// The sign-up page (checks, the taken address and where it leads, the language tag) and the reset
// page (its loose check, the confirmation overlay and the way back to the first screen).
#include "auth_pages_fixture.h"
#include "pages/login_page.h"
#include "pages/reset_password_page.h"
#include "pages/signup_page.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

// Tests here follow one path: register a canned reply on the backend, open a page, fill() and
// submit(), then wait with until() for whatever the reply brings. The reply has to be registered
// before submit(), because the request goes out from there.
class SignupPageTest : public AuthPagesTest {
 protected:
  void fill(const std::string& email, const std::string& password,
            const std::string& confirmation) {
    tester.enterText(Key("signup-email"), email);
    tester.enterText(Key("signup-password"), password);
    tester.enterText(Key("signup-confirmation"), confirmation);
  }
  // Pumps once after the tap, so whatever the page decides without the backend can be read
  // straight away. Results that need an answer have to be awaited.
  void submit() {
    tester.tap(Key("signup-button"));
    tester.pump();
  }
  // The page is expected to turn this refusal into its own translated text,
  // email_already_registered, not to show the message as sent.
  void replyTaken() {
    backend->on("POST", "/signup",
                FakeResponse::json(400, {{"message", "Email already registered"}}));
  }
};

// One page stays open for the whole table, so each row also proves that the error and the focus
// left by the row before are replaced.
TEST_F(SignupPageTest, InputErrorsSendNothingAndFocusTheFieldToFix) {
  struct Case {
    const char* email;
    const char* password;
    const char* confirmation;
    const char* error;
    const char* focused;
  };
  const std::vector<Case> cases = {
      {"", "", "", "please_enter_data", "signup-email"},
      {"a@b.cd", "", "secret1", "please_enter_data", "signup-password"},
      {"a@b.cd", "secret1", "", "please_enter_data", "signup-confirmation"},
      {"a@b.c", "secret1", "secret1", "incorrect_email", "signup-email"},
      {"a@b.cd", "12345", "12345", "password_must_be_at_least_6_characters_long",
       "signup-password"},
      // Three letters in six bytes: characters are counted.
      {"a@b.cd", "пар", "пар", "password_must_be_at_least_6_characters_long", "signup-password"},
      {"a@b.cd", "secret", "secreT", "the_passwords_do_not_match", "signup-confirmation"},
  };
  open(kSignUpPageRoute, MakeSignupPage(std::nullopt, true));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password + " / " + c.confirmation);
    fill(c.email, c.password, c.confirmation);
    submit();
    EXPECT_EQ(tester.textOf(Key("signup-error")), tr(c.error));
    EXPECT_TRUE(tester.hasFocus(Key(c.focused)));
  }
  // Read once after the loop, so a request sent by any row fails the test.
  EXPECT_TRUE(backend->requests("/signup").empty());
}

TEST_F(SignupPageTest, ATakenAddressOffersSignInUntilTheNextCompleteTry) {
  replyTaken();
  open(kSignUpPageRoute, MakeSignupPage(std::nullopt, true));
  fill(" taken@quelvovpn.test ", "secret1", "secret1");
  submit();
  ASSERT_TRUE(until([&] { return tester.exists(Key("signup_sign_in_with_this_email")); }));
  EXPECT_EQ(tester.textOf(Key("signup-error")), tr("email_already_registered"));
  // The address was typed with a space at each end and must be sent without them, under the key
  // username.
  EXPECT_EQ(bodyOf(backend->requests("/signup").at(0))["username"], "taken@quelvovpn.test");

  // An empty field changes only the text.
  tester.enterText(Key("signup-confirmation"), "");
  submit();
  EXPECT_EQ(tester.textOf(Key("signup-error")), tr("please_enter_data"));
  EXPECT_TRUE(tester.exists(Key("signup_sign_in_with_this_email")));
  // A complete try takes the offer away.
  tester.enterText(Key("signup-confirmation"), "secret2");
  // Complete means that no field is empty, not that the input is right: secret2 does not match
  // secret1, and the offer still goes. No reply is involved, so it can be checked at once.
  submit();
  EXPECT_FALSE(tester.exists(Key("signup_sign_in_with_this_email")));
}

TEST_F(SignupPageTest, StandaloneTheTakenAddressOpensAPreFilledLoginPage) {
  replyTaken();
  open(kSignUpPageRoute, MakeSignupPage(std::nullopt, true));
  fill(" taken@quelvovpn.test ", "secret1", "secret1");
  submit();
  ASSERT_TRUE(until([&] { return tester.exists(Key("signup_sign_in_with_this_email")); }));
  tester.tap(Key("signup_sign_in_with_this_email"));
  settle();
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  EXPECT_EQ(tester.textOf(Key("login-email")), "taken@quelvovpn.test");
  // First route, sign-up page, login page: with no login page beneath it, the sign-up page opens
  // one on top and stays in the stack.
  EXPECT_EQ(depth(), 3u);
}

// Here the login page itself opens the sign-up page, so a login field already exists underneath to
// receive the address.
TEST_F(SignupPageTest, NestedTheTakenAddressGoesBackIntoTheLoginField) {
  replyTaken();
  open(kLoginPageRoute, MakeLoginPage());
  tester.tap(Key("login-signup"));
  settle();
  fill("taken@quelvovpn.test", "secret1", "secret1");
  submit();
  ASSERT_TRUE(until([&] { return tester.exists(Key("signup_sign_in_with_this_email")); }));
  tester.tap(Key("signup_sign_in_with_this_email"));
  settle();
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  EXPECT_EQ(tester.textOf(Key("login-email")), "taken@quelvovpn.test");
  // First route and login page: the sign-up page closed, and no second login page was pushed.
  EXPECT_EQ(depth(), 2u);
}

TEST_F(SignupPageTest, ASuccessSignsInAndClosesTheLoginPageUnderIt) {
  backend->on("POST", "/signup", FakeResponse::success({{"token", token("acc-2", "s2")}}));
  open(kLoginPageRoute, MakeLoginPage());
  tester.tap(Key("login-signup"));
  settle();
  fill("new@quelvovpn.test", "secret1", "secret1");
  submit();
  // Waits on a route's result instead of a widget, since both pages are to close; the depth of 1
  // below shows that neither is left.
  ASSERT_TRUE(until([&] { return results.back().done(); }));
  EXPECT_TRUE(MyAPI::auth());
  settle();
  EXPECT_EQ(depth(), 1u);
  EXPECT_EQ(bodyOf(backend->requests("/signup").at(0))["language"], "en_us");
}

TEST_F(SignupPageTest, LeavingWhileTheSignUpRunsStaysSignedOut) {
  backend->on("POST", "/signup",
              FakeResponse::success({{"token", token("acc-2", "s2")}}).after(150ms));
  open(kSignUpPageRoute, MakeSignupPage(std::nullopt, true));
  fill("new@quelvovpn.test", "secret1", "secret1");
  submit();
  // The request must have reached the backend before the page is left. Otherwise the test could
  // pass without a sign-up ever having been under way; the 150 ms delay keeps the answer open
  // meanwhile.
  ASSERT_TRUE(until([&] { return !backend->requests("/signup").empty(); }));
  tester.backButton();
  drain();  // the account the backend made must not be adopted, however late its answer
  settle();
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_EQ(depth(), 1u);
}

// "de" and the empty code stand for languages without a tag of their own, which are sent as en_us.
TEST(SignUpLanguage, TheInterfaceLanguageChoosesTheTag) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ru", "ru_ru"}, {"en", "en_us"}, {"zh", "zh_cn"}, {"de", "en_us"}, {"", "en_us"}};
  for (const auto& [language, tag] : cases) EXPECT_EQ(signUpLanguageTag(language), tag) << language;
}

// Capitals follow the interface language, whatever the process locale: Turkish keeps its dotted
// capital İ, every other language capitalises i as I.
class CapitalsTest : public AuthPagesTest {
 protected:
  // The locale is static state shared by the whole process, so the last row's language would
  // otherwise carry over into later tests.
  void TearDown() override { Translations::resetForTest(); }
};

TEST_F(CapitalsTest, SignUpAndResetButtonsInEachLanguage) {
  struct Case {
    const char* code;
    const char* signUp;
    const char* reset;
  } cases[] = {
      {"en", "SIGN UP", "RESET PASSWORD"},
      {"tr", "KAYDOL", "\u015E\u0130FREY\u0130 SIFIRLA"},
      {"de", "REGISTRIEREN", "PASSWORT ZUR\u00DCCKSETZEN"},
      {"fr", "S\u2019INSCRIRE", "R\u00C9INITIALISER LE MOT DE PASSE"},
      {"es", "REGISTRARSE", "RESTABLECER CONTRASE\u00D1A"},
      {"it", "REGISTRATI", "REIMPOSTA PASSWORD"},
      {"pt", "CRIAR CONTA", "REDEFINIR SENHA"},
      {"id", "DAFTAR", "ATUR ULANG KATA SANDI"},
      {"ru",
       "\u0417\u0410\u0420\u0415\u0413\u0418\u0421\u0422\u0420\u0418\u0420\u041E"
       "\u0412\u0410\u0422\u042C\u0421\u042F",
       "\u0421\u0411\u0420\u041E\u0421\u0418\u0422\u042C \u041F\u0410\u0420\u041E\u041B"
       "\u042C"},
      {"zh", "\u6CE8\u518C", "\u91CD\u7F6E\u5BC6\u7801"},
      {"ar", nullptr, nullptr},
      {"ur", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Set before the pages are opened, so that their buttons are built in this language.
    Translations::setLocale(LocaleTag::parse(c.code));
    // Scripts without capitals read as the catalog writes them.
    const std::string signUp =
        c.signUp ? c.signUp : Translations::translate(c.code, "sign_up", {}, {});
    const std::string reset =
        c.reset ? c.reset : Translations::translate(c.code, "reset_password", {}, {});
    open(kSignUpPageRoute, MakeSignupPage(std::nullopt, true));
    EXPECT_EQ(tester.textOf(Key("signup-button")), signUp);
    open(kResetPasswordRoute, MakeResetPasswordPage());
    EXPECT_EQ(tester.textOf(Key("reset-button")), reset);
    // Takes away both pages of this row, so the next row starts from the first route and reads its
    // own buttons.
    navigator().popUntilFirst();
    settle();
  }
}

// The reset page is reached through the login page, which makes the stack three deep. Depth 2
// therefore means that only the reset page closed, and depth 1 that everything above the first
// route is gone.
class ResetPageTest : public AuthPagesTest {
 protected:
  void openReset() {
    open(kLoginPageRoute, MakeLoginPage());
    tester.tap(Key("login-forgot-password"));
    settle();
    ASSERT_EQ(topRoute(), kResetPasswordRoute);
  }
  void submit(const std::string& email) {
    tester.enterText(Key("reset-email"), email);
    tester.tap(Key("reset-button"));
    tester.pump();
  }
};

// Three spaces count as empty. "a@b" lacks a dot and "a.b" lacks an @, and each is refused for
// that alone.
TEST_F(ResetPageTest, TheLooseCheckRefusesWithoutARequest) {
  openReset();
  const std::vector<std::pair<const char*, const char*>> cases = {{"", "email_is_required"},
                                                                  {"   ", "email_is_required"},
                                                                  {"a@b", "invalid_email_format"},
                                                                  {"a.b", "invalid_email_format"}};
  for (const auto& [email, error] : cases) {
    submit(email);
    EXPECT_EQ(tester.textOf(Key("reset-error")), tr(error)) << email;
  }
  EXPECT_TRUE(backend->requests("/password-reset/request").empty());
}

TEST_F(ResetPageTest, AfterSuccessTheOverlayLeadsToTheFirstRouteAfterThreeSeconds) {
  backend->on("POST", "/password-reset/request", FakeResponse::success());
  openReset();
  // The dot stands before the @ and none follows it, yet the address is accepted: the check does
  // not care where the dot is. The outer spaces are dropped before sending.
  submit(" .x@y ");
  ASSERT_TRUE(until([&] { return topRoute() == kPasswordResetSuccessRoute; }));
  EXPECT_EQ(bodyOf(backend->requests("/password-reset/request").at(0))["email"], ".x@y");
  settle();
  EXPECT_TRUE(shows("password_reset_email_sent"));
  EXPECT_EQ(tester.sizeOf(Key("password-reset-checkmark")).width, 44);
  // The two pumps bracket the delay: after two seconds the overlay must still be on top, and the
  // third second must end it.
  tester.pump(2s);
  EXPECT_EQ(topRoute(), kPasswordResetSuccessRoute);
  tester.pump(1s);
  settle();
  // The overlay, the reset page and the login page have all been removed, not just the topmost
  // one.
  EXPECT_EQ(depth(), 1u);
}

TEST_F(ResetPageTest, ATapOnTheOverlayLeadsToTheFirstRouteAtOnce) {
  backend->on("POST", "/password-reset/request", FakeResponse::success());
  openReset();
  submit("a@b.cd");
  ASSERT_TRUE(until([&] { return topRoute() == kPasswordResetSuccessRoute; }));
  settle();
  // No three-second pump precedes this, so it is the tap that has to clear the stack.
  tester.tap(Key("blur-page"));
  settle();
  EXPECT_EQ(depth(), 1u);
}

TEST_F(ResetPageTest, LeavingWhileTheRequestRunsShowsNothingAfterwards) {
  backend->on("POST", "/password-reset/request", FakeResponse::success().after(150ms));
  openReset();
  submit("a@b.cd");
  ASSERT_TRUE(until([&] { return !backend->requests("/password-reset/request").empty(); }));
  // The back button waits while busy; the system back does not.
  tester.backButton();
  tester.pump(50ms);  // still on its way out when the answer comes
  drain();            // the late answer must show nothing, however long we wait
  settle();
  // Had the late success still been acted on, the confirmation route would be on top here.
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  EXPECT_EQ(depth(), 2u);
}

// Unlike the taken address at sign-up, the backend's message is shown word for word, and the form
// stays with its button for another try.
TEST_F(ResetPageTest, AFailureKeepsThePageWithItsMessage) {
  backend->on("POST", "/password-reset/request",
              FakeResponse::json(400, {{"message", "no such account"}}));
  openReset();
  submit("a@b.cd");
  ASSERT_TRUE(until([&] { return tester.exists(Key("reset-error")); }));
  EXPECT_EQ(tester.textOf(Key("reset-error")), "no such account");
  EXPECT_EQ(topRoute(), kResetPasswordRoute);
  EXPECT_TRUE(tester.exists(Key("reset-button")));
}

}  // namespace
}  // namespace quelvo::testing
