/*
 * Shows the registration form and drives it to one of two endings: the page closes with true once
 * the user is signed in, or its login link leads to signing in with the typed address. The sign-up
 * button and the last field's submit action share one path, which checks the form locally, sends
 * the request and turns a failure into text under the button. Google sign-up runs in a shared flow
 * that reaches this page through the GoogleSignInPage interface. Both ways use the same busy flag
 * and error text, so the page shows one state whichever was started.
 */
#include "pages/signup_page.h"

#include <glib.h>

#include <any>

#include "foundation/log.h"
#include "localization/translations.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/auth/apple_sign_in_flow.h"
#include "widgets/auth/auth_page_frame.h"
#include "widgets/auth/email_attempt_start.h"
#include "widgets/auth/email_form.h"
#include "widgets/basic.h"
#include "widgets/buttons/busy_primary_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/focus.h"
#include "widgets/primary_loading.h"
#include "widgets/text_fields/primary_text_field.h"

namespace quelvo {
namespace {

class SignupPageState;

class SignupPage : public StatefulOf<SignupPage, SignupPageState> {
 public:
  std::optional<std::string> initialEmail;
  bool standalone = false;
  std::string typeName() const override { return "SignupPage"; }
};

constexpr Logger kSignupPageLog("SIGNUP");
constexpr double kGoogleWidth = 320;
// Compared with the server's message and also used as the translation key for the text shown, so
// both uses have to change together.
constexpr const char* kEmailTaken = "email_already_registered";

// Implements GoogleSignInPage so that runGoogleSignIn can work on this page's flow, busy flag and
// error without knowing the page.
class SignupPageState : public State<SignupPage>, public GoogleSignInPage {
 public:
  void initState() override {
    TrialOfferAnalytics::screenView("registration");
    // The address is copied in once; a later rebuild does not overwrite what the user has typed.
    email_.setText(widget().initialEmail.value_or(""));
    error_.reset();
  }

  void dispose() override {
    email_.clear();
    password_.clear();
    confirmation_.clear();
    flow_.dispose();
  }

  Widget build(BuildContext& context) override {
    Widgets children{AuthTitle(tr("create_account"))};
    children.push_back(AuthEmailField({.key = Key("signup-email"),
                                       .controller = &email_,
                                       .focusNode = &emailFocus_,
                                       .onSubmitted = [this] { passwordFocus_.requestFocus(); }}));
    children.push_back(
        AuthPasswordField({.key = Key("signup-password"),
                           .controller = &password_,
                           .focusNode = &passwordFocus_,
                           .onSubmitted = [this] { confirmationFocus_.requestFocus(); }},
                          tr("password"), tr("type_your_password"), "newPassword"));
    children.push_back(AuthPasswordField({.key = Key("signup-confirmation"),
                                          .controller = &confirmation_,
                                          .focusNode = &confirmationFocus_,
                                          .action = TextInputAction::done,
                                          .onSubmitted = [this] { _signUpNow(); }},
                                         tr("confirm_password"), tr("type_your_password_again"),
                                         "newPassword"));
    children.push_back(
        BusyPrimaryButton(busy_, Key("signup-loading"),
                          {.key = Key("signup-button"),
                           .text = upperCase(tr("sign_up"), Translations::language()),
                           .onPressed = [this] { _signUpNow(); }}));
    if (error_) children.push_back(AuthErrorText(*error_, Key("signup-error")));
    // Set only after the server reported the address as registered; the link reuses the address
    // still in the field.
    if (offerSignIn_) {
      children.push_back(SecondaryTextButton(
          {.key = Key("signup_sign_in_with_this_email"),
           .text = tr("sign_in_with_this_email"),
           .onPressed = [this] { spawn(_signInWithTakenEmail(), "login link"); }}));
    }
    children.push_back(GoogleSignInButton(Key("signup-google-button"), kGoogleWidth, busy_, [this] {
      spawn(runGoogleSignIn(*this, "sign-up"), "google sign-up");
    }));
    children.push_back(AuthLinkLine(tr("already_have_an_account"), Key("signup-login"), tr("login"),
                                    [this] { spawn(_signInWithTakenEmail(), "login link"); }));
    return flow_.guardAuthRoute(AuthPageFrame(context, {.key = Key("signup-page"),
                                                        .title = tr("create_account"),
                                                        .children = std::move(children)}));
  }

  // GoogleSignInPage
  StateBase& authState() override { return *this; }
  AppleSignInFlow& authFlow() override { return flow_; }
  // Returned by reference, so whoever drives the attempt through the interface can change busy_
  // itself.
  bool& authBusy() override { return busy_; }
  // Only stores the text, without setState as in _showError, so it appears with the next rebuild.
  void setAuthError(std::optional<std::string> text) override { error_ = std::move(text); }
  void recordGoogleFailure(const std::string& reason) override { _failed("google", reason); }
  // Closes with a bool, while the login link may close with a string; the opener can tell the two
  // endings apart by the type inside std::any.
  void signedIn() override { MyNavigator::pop(context(), std::any(true)); }

 private:
  void _signUpNow() {
    spawn(_signUp(confirmation_.text(), email_.text(), password_.text()), "sign-up");
  }

  // The parameters are taken by value because the coroutine outlives the call that started it, and
  // the fields may be edited while the request runs.
  Task<void> _signUp(std::string confirmation, std::string email, std::string password) {
    // The submit action of the last field gets here without going through the button, so the busy
    // check has to be made here too.
    if (busy_) {
      kSignupPageLog.sign("⚠️").warn("Sign up already in progress, ignoring duplicate call");
      co_return;
    }
    email = trimEmail(email);
    const auto fault = emailFormFault(email, password, confirmation);
    // With empty fields the old state is left in place, and _showError below replaces just the
    // text. For example, after a taken address, clearing the password and trying again changes the
    // message but keeps the link to sign in.
    if (!fault || fault->reason != "empty_fields") {
      setState([this] {
        error_.reset();
        offerSignIn_ = false;
      });
    }
    // Focus goes to the field the fault names, with the confirmation as the remaining case, and
    // nothing is sent to the server.
    if (fault) {
      (fault->field == EmailFormField::email      ? emailFocus_
       : fault->field == EmailFormField::password ? passwordFocus_
                                                  : confirmationFocus_)
          .requestFocus();
      _failed("email", fault->reason);
      _showError(tr(fault->messageKey));
      co_return;
    }
    const std::string language = signUpLanguageTag(Translations::language());
    const Alive alive = this->alive();
    AuthenticationAttemptPtr attempt = beginEmailAttempt(*this);
    Task<DataOrFailure<Nothing>> request =
        MyAPI::signUp(attempt, std::move(confirmation), email, language, std::move(password));
    DataOrFailure<Nothing> result = co_await request;
    // The order matters: if the page is gone, the short circuit keeps endEmailAttempt from being
    // handed a destroyed state. Everything after this line treats the result as a failure.
    if (!alive || endEmailAttempt(*this, attempt, result.isSuccess())) co_return;
    // describe() gives the identifier to compare, display() below the text for the user.
    const bool taken = result.message()->describe() == kEmailTaken;
    _failed("email", taken ? "email_taken" : result.code().value_or("unknown"));
    setState([this, taken, text = taken ? tr(kEmailTaken) : result.message()->display()] {
      offerSignIn_ = taken;
      error_ = text;
      busy_ = false;
    });
  }

  // Serves both the link for a taken address and the general login link. Opened from the login
  // page, it closes this page and hands the trimmed address back; standalone, it opens a login
  // page on top and closes this one only if the user signed in there.
  Task<void> _signInWithTakenEmail() {
    const std::string email = trimEmail(email_.text());
    if (!widget().standalone) {
      MyNavigator::pop(context(), std::any(email));
      co_return;
    }
    const Alive alive = this->alive();
    Task<std::any> opening =
        pages().open(context(), kLoginPageRoute, LoginPageArgs{.initialEmail = email});
    std::any result = co_await opening;
    // The pointer form of any_cast yields null when the login page returned nothing or another
    // type, so leaving it with the back action keeps this page open.
    const bool* signedInThere = std::any_cast<bool>(&result);
    if (alive && signedInThere && *signedInThere) MyNavigator::pop(context(), std::any(true));
  }

  void _failed(const std::string& method, const std::string& reason) {
    TrialOfferAnalytics::authFailed("signup_failed", TelemetryProps::object(), method, reason);
  }

  void _showError(std::string text) {
    setState([this, &text] { error_ = std::move(text); });
  }

  // Lives as long as the page state: build wraps the page in its route guard, the Google flow
  // reaches it through authFlow, and dispose ends it.
  AppleSignInFlow flow_;
  TextEditingController email_, password_, confirmation_;
  FocusNode emailFocus_{"signup-email"}, passwordFocus_{"signup-password"},
      confirmationFocus_{"signup-confirmation"};
  std::optional<std::string> error_;
  bool offerSignIn_ = false;
  bool busy_ = false;
};

}  // namespace

// Matches the exact code, and everything else falls back to English: "ru" gives "ru_ru", while
// "de" and also "zh-TW" give "en_us".
std::string signUpLanguageTag(std::string_view languageCode) {
  if (languageCode == "ru") return "ru_ru";
  if (languageCode == "zh") return "zh_cn";
  return "en_us";
}

Widget MakeSignupPage(std::optional<std::string> initialEmail, bool standalone) {
  auto w = std::make_shared<SignupPage>();
  w->initialEmail = std::move(initialEmail);
  w->standalone = standalone;
  return w;
}

}  // namespace quelvo
