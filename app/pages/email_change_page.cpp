/*
 * Replaces the account's email address in steps: enter the new address and prove who you are, type
 * the code sent to it, see the result. The current step picks the view that build draws, and the
 * coroutines move it: loading decides where the user enters, starting requests a code, confirming
 * exchanges it for the change. The proof is a password or a fresh provider sign-in, and the latter
 * runs the sign-in page before the start request. A busy flag blocks repeated submits, and the
 * page is checked for being alive after each wait. Telemetry passes through one replaceable sink.
 */
#include "pages/email_change_page.h"

#include <algorithm>
#include <optional>

#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/email_text.h"
#include "pages/open_sign_in.h"
#include "services/email_change_api/email_change_api.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/account/account_page_frame.h"
#include "widgets/account/back_page_frame.h"
#include "widgets/account/email_change_cards.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/buttons/busy_primary_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/primary_loading.h"
#include "widgets/route.h"
#include "widgets/text.h"
#include "widgets/text_fields/primary_text_field.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class EmailChangePageState;

class EmailChangePage : public StatefulOf<EmailChangePage, EmailChangePageState> {
 public:
  // Where the page was opened from ("profile", "typo_banner").
  std::string source;
  std::string typeName() const override { return "EmailChangePage"; }
};

// _resendLeft counts seconds and loses one per tick, so the tick has to stay at one second.
constexpr auto kResendTick = std::chrono::seconds(1);

// loading leads to form, code or unavailable. form goes on to code, or to unavailable when the
// sign-in changed the account; code goes to done or back to form. done has no way on except
// closing the page.
enum class Step { loading, unavailable, form, code, done };
// otherAccount is kept apart from failed because the sign-in did succeed, but what the page has
// loaded belongs to the previous account.
enum class EmailChangeReauth { ok, cancelled, otherAccount, failed };

using Props = nlohmann::ordered_json;

using namespace email_change;

class EmailChangePageState : public State<EmailChangePage> {
 public:
  // true marks the opening load, the only one that reports the page as opened.
  void initState() override { spawn(_load(true), "email change state"); }

  void dispose() override {
    _stopResendTimer();
    // The password and the code live nowhere else.
    _passwordInput.clear();
    _codeInput.clear();
    _newEmailInput.clear();
  }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    Widgets children = _header();
    switch (_step) {
      case Step::loading:
        children.push_back(PrimaryLoading(28, Key("email-change-loading")));
        break;
      case Step::unavailable:
        _unavailable(children);
        break;
      case Step::form:
        _form(children);
        break;
      case Step::code:
        _code(children);
        break;
      case Step::done:
        _done(children);
        break;
    }
    Widget frame = BackPageFrame(Key("email-change-back"), [this] { _back(); },
                                 {.key = Key("email-change-page"),
                                  .title = tr("email_change_title"),
                                  .children = std::move(children)});
    Widget tappable = GestureDetector(
        {.onTap = [at] { MyNavigator::_dismissKeyboard(*at); }, .opaque = false, .child = frame});
    // The system's back action is always refused here and sent through _back, which reports the
    // cancel and hands over the page's result. The didPop test keeps a pop that did take place
    // from starting _back again.
    return PopScope({.canPop = [] { return false; },
                     .onPopInvoked =
                         [this](bool didPop) {
                           if (!didPop) _back();
                         },
                     .child = tappable});
  }

 private:
  const EmailChangeApiGateway& _gw() {
    // Created on first use and kept for the life of the page.
    if (!_gateway) _gateway = EmailChangeApiGateway::overMyApi();
    return *_gateway;
  }

  std::string _provider() const { return _state ? _state->provider : std::string("google"); }
  // True only when the account confirms through a provider and the last provider sign-in no longer
  // counts as fresh. It decides the form's button and extra text.
  bool _reauthNeeded() const {
    return _state && _state->confirm == EmailChangeConfirm::provider && !_state->providerFresh;
  }
  // Without a loaded state the password is taken as the proof; _submitForm makes the same
  // assumption when it picks its route, so the two must change together.
  bool _passwordShown() const { return !_state || _state->confirm == EmailChangeConfirm::password; }
  std::string _failureText(const EmailChangeFailure& f) const {
    return emailChangeFailureText(f, _state ? _state->provider : std::string());
  }

  // ---- view ----

  Widgets _header() {
    IconData icon = Icons::email;
    if (_step == Step::unavailable) icon = Icons::error;
    if (_step == Step::code) icon = Icons::lock;
    if (_step == Step::done) icon = Icons::check;
    Widgets out = {Badge(icon, _step == Step::done),
                   BodyTitleText({.text = tr("email_change_title"), .fontSize = 26})};
    const std::vector<std::string> labels = {tr("email_change_step_address"),
                                             tr("email_change_step_code"),
                                             tr("email_change_step_done")};
    if (_step == Step::form) out.push_back(Stepper(labels, 0));
    if (_step == Step::code) out.push_back(Stepper(labels, 1));
    // The labels have the indexes 0 to 2, so 3 lies past the last one and no step is left as the
    // current one.
    if (_step == Step::done) out.push_back(Stepper(labels, 3));
    return out;
  }

  void _errorLine(Widgets& children) {
    if (_error)
      children.push_back(
          InfoCard(CardTone::error, Icons::error, *_error, Key("email-change-error")));
  }

  void _unavailable(Widgets& children) {
    // The fallback code makes sure there is a text to show even if no failure was stored.
    const EmailChangeFailure failure = _failure.value_or(EmailChangeFailure{.errorCode = "error"});
    children.push_back(InfoCard(CardTone::error, Icons::error, _failureText(failure),
                                Key("email-change-unavailable")));
    // A session that must be confirmed gets the sign-in button, other failures get a retry. After
    // a sign-in to a different account neither is offered, and only leaving the page remains.
    if (_needsSignIn) {
      children.push_back(PrimaryTextButton(
          {.key = Key("email-change-sign-in"),
           .text = tr("email_change_sign_in_again"),
           .onPressed = [this] { spawn(_signInAgain(), "email change sign-in"); }}));
    } else if (failure.errorCode != kEmailChangeOtherAccount) {
      children.push_back(PrimaryTextButton(
          {.key = Key("email-change-retry"), .text = tr("retry"), .onPressed = [this] {
             // false keeps a retry from reporting the page as opened a second time.
             spawn(_load(false), "email change state");
           }}));
    }
  }

  void _form(Widgets& children) {
    children.push_back(
        InfoCard(CardTone::neutral, Icons::email,
                 tr("email_change_current", {{"email", _state ? _state->email : ""}}),
                 Key("email-change-current")));
    // The widgets are built anew with each state change; the typed text survives because the
    // controller belongs to the state object.
    children.push_back(PrimaryTextField({.key = Key("email-change-new"),
                                         .label = tr("email_change_new_label"),
                                         .hint = tr("email_change_new_hint"),
                                         .controller = &_newEmailInput,
                                         .autocorrect = false,
                                         .enableSuggestions = false,
                                         .keyboardType = KeyboardKind::email,
                                         .autofillHints = {"email"},
                                         .textInputAction = TextInputAction::next}));
    if (_passwordShown()) {
      children.push_back(
          PrimaryTextField({.key = Key("email-change-password"),
                            .label = tr("email_change_password_label"),
                            .hint = tr("email_change_password_hint"),
                            .controller = &_passwordInput,
                            .obscureText = true,
                            .autocorrect = false,
                            .enableSuggestions = false,
                            .autofillHints = {"password"},
                            .onSubmitted = [this](const std::string&) { _submitForm(); }}));
    }
    const std::string provider = emailChangeProviderName(_provider());
    if (_reauthNeeded()) {
      children.push_back(InfoCard(CardTone::neutral, Icons::info,
                                  tr("email_change_reauth_text", {{"provider", provider}}),
                                  Key("email-change-reauth-text")));
    }
    _errorLine(children);
    const bool reauth = _reauthNeeded();
    // Key and label change with the kind of proof, but the callback is the same: _submitForm
    // chooses between requesting the code and signing in first.
    children.push_back(BusyPrimaryButton(
        _busy, Key("email-change-busy"),
        {.key = Key(reauth ? "email-change-reauth" : "email-change-get-code"),
         .text = reauth ? tr("email_change_reauth_button", {{"provider", provider}})
                        : tr("email_change_get_code"),
         .onPressed = [this] { _submitForm(); }}));
    const bool typo = _state && _state->typoFix;
    children.push_back(SizedBox(
        {.key = Key("email-change-hint"),
         .width = kContentWidth,
         .child = Row({Icon(Icons::lock, {.size = 16, .color = kEmailChangeMuted}),
                       Expanded(CardText(tr(typo ? "email_change_hint_typo" : "email_change_hint"),
                                         kEmailChangeMuted, 12))},
                      {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 8})}));
  }

  // Needs _challenge, which is read here without a test. So _challenge must be set in the same
  // state change that moves to Step::code, and it may be reset only together with leaving that
  // step.
  void _code(Widgets& children) {
    // The lifetime from the loaded state comes first; the challenge's own expiresIn serves only
    // when there is no state.
    const int64_t lifetime = _state ? _state->codeTtlSeconds : _challenge->expiresIn;
    children.push_back(InfoCard(
        CardTone::neutral, Icons::email,
        tr("email_change_code_sent", {{"email", _challenge->newEmailMasked},
                                      {"minutes", std::to_string(emailChangeMinutes(lifetime))}}),
        Key("email-change-code-sent")));
    // The length comes from the server and sets both the bullets of the hint and the field's
    // limit. Clamping keeps 6 as 6, turns 0 into 1 and 100 into 32, and makes the cast to int
    // lossless.
    const int codeLength = static_cast<int>(std::clamp<int64_t>(_challenge->codeLength, 1, 32));
    children.push_back(PrimaryTextField(
        {.key = Key("email-change-code"),
         .label = tr("email_change_code_label"),
         .hint = bullets(codeLength),
         .controller = &_codeInput,
         .autocorrect = false,
         .enableSuggestions = false,
         .keyboardType = KeyboardKind::number,
         .autofillHints = {"one-time-code"},
         .onSubmitted = [this](const std::string&) { spawn(_confirm(), "email change confirm"); },
         .maxLength = codeLength,
         .digitsOnly = true,
         .centered = true,
         .borderColor = _error ? std::optional<Color>(kDangerColor) : std::nullopt}));
    _errorLine(children);
    // While a request runs the spinner takes the place of confirm, resend and cancel together, so
    // none of them can start a second action.
    if (_busy) {
      children.push_back(PrimaryLoading(28, Key("email-change-busy")));
      return;
    }
    children.push_back(
        PrimaryTextButton({.key = Key("email-change-confirm"),
                           .text = tr("email_change_confirm"),
                           .onPressed = [this] { spawn(_confirm(), "email change confirm"); }}));
    // _requestedEmail is empty when the code step was entered from a change already pending on the
    // server. The page then has only the masked address and cannot request another code for it, so
    // it offers to enter an address again.
    if (!_requestedEmail.empty()) {
      // At zero the button appears; until then the remaining and the total seconds are shown, for
      // example 45 of 60.
      if (_resendLeft < 1) {
        children.push_back(OutlinePill(Key("email-change-resend"), tr("email_change_resend"),
                                       [this] { spawn(_start(true), "email change resend"); }));
      } else {
        children.push_back(
            ResendWait(tr("email_change_resend_in", {{"seconds", std::to_string(_resendLeft)}}),
                       _resendLeft, _resendTotal));
      }
    } else {
      children.push_back(SecondaryTextButton({.key = Key("email-change-other-address"),
                                              .text = tr("email_change_other_address"),
                                              .onPressed = [this] { _toForm(); }}));
    }
    children.push_back(SecondaryTextButton({.key = Key("email-change-cancel"),
                                            .text = tr("email_change_cancel"),
                                            .onPressed = [this] { _cancelCode(); }}));
  }

  void _done(Widgets& children) {
    children.push_back(
        InfoCard(CardTone::ok, Icons::checkCircle,
                 tr("email_change_success", {{"email", _confirmedEmail.value_or("")}}),
                 Key("email-change-success")));
    children.push_back(PrimaryTextButton({.key = Key("email-change-done"),
                                          .text = tr("email_change_done"),
                                          .onPressed = [this] { _back(); }}));
  }

  // ---- telemetry ----

  void _send(const std::string& name, const Props& own = Props::object()) {
    // The common properties go in first and the caller's own last, so a caller's value wins if a
    // name occurs twice. confirm and typo_fix are missing as long as no state has been loaded.
    Props props = {{"source", widget().source}};
    if (_state) {
      props["confirm"] = emailChangeConfirmName(_state->confirm);
      props["typo_fix"] = _state->typoFix;
    }
    for (const auto& [key, value] : own.items()) props[key] = value;
    EmailChangePageEvents::send(name, props);
  }

  void _reportFailure(const EmailChangeFailure& f) {
    _send("email_change_result",
          {{"result", emailChangeTelemetryResult(f.errorCode)}, {"error_code", f.errorCode}});
  }

  // ---- steps ----

  Task<void> _load(bool first) {
    // A retry starts from a clean view: the old error and the sign-in offer would otherwise
    // outlast the failure they belong to.
    setState([this] {
      _step = Step::loading;
      _error.reset();
      _needsSignIn = false;
    });
    const Alive alive = this->alive();
    Task<EmailChangeResult<EmailChangeState>> loading = _gw().state();
    EmailChangeResult<EmailChangeState> result = co_await loading;
    if (!alive || !mounted()) co_return;
    if (result.ok()) {
      _state = std::move(*result.value);
      // Sent after _state is stored, so the event carries confirm and typo_fix. The failing branch
      // below sends it too, without them, so an opening is counted whether or not the load
      // succeeds.
      if (first) _send("email_change_opened");
      // A change begun earlier is resumed at the code step and skips the form. Clearing
      // _requestedEmail is what tells _code that the full address is unknown.
      if (_state->pending) {
        const EmailChangePending pending = *_state->pending;
        setState([&] {
          _challenge = EmailChangeChallenge::fromPending(pending);
          _requestedEmail.clear();
          _step = Step::code;
        });
        _startResendTimer(pending.resendIn);
      } else {
        setState([this] { _step = Step::form; });
      }
      co_return;
    }
    if (first) _send("email_change_opened");
    setState([&] {
      _failure = *result.failure;
      _step = Step::unavailable;
      // This one error code swaps the retry button for the sign-in button.
      _needsSignIn = result.failure->errorCode == "session_confirmation_required";
    });
  }

  // The first failing check wins, in the order of shape, same address, password. Case is ignored
  // when comparing with the current address, so typing it in capitals is refused as well. The
  // password is not trimmed, since spaces may belong to it.
  std::optional<std::string> _validateForm() {
    const std::string address = trimmed(_newEmailInput.text());
    if (!emailShape(address)) return tr("email_change_err_invalid_email");
    if (_state && lowered(address) == lowered(_state->email))
      return tr("email_change_err_same_email");
    if (_passwordShown() && _passwordInput.text().empty())
      return tr("email_change_err_password_required");
    return std::nullopt;
  }

  void _submitForm() {
    // The keyboard's submit key also leads here and can be pressed while a request is running.
    if (_busy) return;
    MyNavigator::_dismissKeyboard(context());
    const std::optional<std::string> error = _validateForm();
    // Written even when there is no error, which removes the one from the last attempt.
    setState([&] { _error = error; });
    if (error) return;
    // The start request goes out directly with a password or a fresh provider sign-in; otherwise
    // the provider sign-in comes first and starts the request itself.
    if (!_state || _state->confirm == EmailChangeConfirm::password || _state->providerFresh) {
      spawn(_start(false), "email change start");
    } else {
      spawn(_reauthThenStart(), "email change reauth");
    }
  }

  // Requests a code. A resend uses the address of the last successful request and not the field's
  // text, so the new code goes to the address that was asked for before.
  Task<void> _start(bool resend) {
    if (resend && _requestedEmail.empty()) {
      _toForm();
      co_return;
    }
    const std::string address = resend ? _requestedEmail : trimmed(_newEmailInput.text());
    setState([this] {
      _busy = true;
      _error.reset();
    });
    std::optional<std::string> password;
    // Stays empty for provider accounts. A resend reads the password field again, so the field has
    // to keep its text after the first code was sent.
    if (_passwordShown()) password = _passwordInput.text();
    const Alive alive = this->alive();
    Task<EmailChangeResult<EmailChangeChallenge>> starting =
        _gw().start(Translations::language(), address, std::move(password), widget().source);
    EmailChangeResult<EmailChangeChallenge> result = co_await starting;
    if (!alive || !mounted()) co_return;
    if (result.ok()) {
      _send("email_change_code_requested", {{"resend", resend}});
      // Read before the challenge is moved out of the result in the state change below.
      const int64_t wait = result.value->resendIn;
      setState([&] {
        _challenge = std::move(*result.value);
        // Stored only after success, so a failed request never becomes the target of a resend.
        _requestedEmail = address;
        _codeInput.clear();
        _busy = false;
        _step = Step::code;
      });
      _startResendTimer(wait);
      co_return;
    }
    const EmailChangeFailure failure = *result.failure;
    _reportFailure(failure);
    // Failures not named here leave the step as it is, and the error appears under the form or the
    // code field, wherever the request was made.
    setState([&] {
      _busy = false;
      const std::string& code = failure.errorCode;
      // The server no longer accepts the proof, so the local state is changed to match: the form
      // now hides the password field and shows the provider button, and the next submit runs the
      // sign-in first.
      if (code == "provider_reauth_required" && _state) {
        _state->confirm = EmailChangeConfirm::provider;
        _state->providerFresh = false;
        _step = Step::form;
      } else if (code == "invalid_password" || code == "password_required") {
        _step = Step::form;
        _passwordInput.clear();
      }
      _error = _failureText(failure);
    });
  }

  // Runs the provider sign-in and, only if it ends with the same account, goes on to request the
  // code. _busy covers the whole sign-in.
  Task<void> _reauthThenStart() {
    const std::string provider = _provider();
    _send("email_change_reauth_started", {{"provider", provider}});
    setState([this] { _busy = true; });
    const Alive alive = this->alive();
    Task<EmailChangeReauth> running = _runReauth(provider);
    const EmailChangeReauth outcome = co_await running;
    if (!alive || !mounted()) co_return;
    // Telemetry knows three results here; a sign-in to another account is reported as "failed",
    // although the page handles it separately below.
    const char* reported = outcome == EmailChangeReauth::ok          ? "ok"
                           : outcome == EmailChangeReauth::cancelled ? "cancelled"
                                                                     : "failed";
    _send("email_change_reauth_result", {{"provider", provider}, {"result", reported}});
    switch (outcome) {
      case EmailChangeReauth::ok:
        setState([this] { _busy = false; });
        // _start sets _busy again itself, so clearing it just before does not leave the form open
        // for a second submit during the request.
        spawn(_start(false), "email change start");
        break;
      case EmailChangeReauth::cancelled:
        setState([this] { _busy = false; });
        break;
      case EmailChangeReauth::failed:
        setState([&] {
          _busy = false;
          _error = tr("email_change_err_reauth_failed",
                      {{"provider", emailChangeProviderName(provider)}});
        });
        break;
      case EmailChangeReauth::otherAccount:
        // The loaded address and state belong to the previous account, so the flow ends here: no
        // ticker, no sign-in offer, just the explanation.
        _stopResendTimer();
        setState([this] {
          _busy = false;
          _failure = EmailChangeFailure{.errorCode = kEmailChangeOtherAccount};
          _needsSignIn = false;
          _step = Step::unavailable;
        });
        break;
    }
  }

  // Opens the sign-in page for the provider and sorts its ending into the four outcomes. The
  // account key is read before and after, because the user may choose a different account on the
  // way.
  Task<EmailChangeReauth> _runReauth(std::string provider) {
    try {
      const std::optional<std::string> before = MyAPI::accountKey();
      // Any provider other than "apple" starts the Google sign-in, in line with the fallback in
      // _provider.
      const LoginPageArgs login{.autoStart = provider == "apple" ? LoginAutoStart::apple
                                                                 : LoginAutoStart::google};
      Task<std::optional<bool>> signingIn =
          pages().openFor<bool>(context(), kLoginPageRoute, login);
      const std::optional<bool> signedIn = co_await signingIn;
      // Closing the sign-in page without a result gives an empty optional and counts as cancelled,
      // just like false.
      if (signedIn != true) co_return EmailChangeReauth::cancelled;
      if (before && MyAPI::accountKey() != before) co_return EmailChangeReauth::otherAccount;
      co_return EmailChangeReauth::ok;
    } catch (...) {
      // A cancelled task has to keep unwinding; swallowed here, it would be taken for a failed
      // sign-in.
      rethrowIfCancelled();
      co_return EmailChangeReauth::failed;
    }
  }

  Task<void> _confirm() {
    // The code field's submit key works even while the buttons are replaced by the spinner, so a
    // running request is tested here.
    if (_busy || !_challenge) co_return;
    const std::string code = trimmed(_codeInput.text());
    // A code of the wrong length is refused without a request: with a codeLength of 6, five digits
    // only produce the error text.
    if (static_cast<int64_t>(code.size()) != _challenge->codeLength) {
      setState([this] { _error = tr("email_change_err_code_length"); });
      co_return;
    }
    MyNavigator::_dismissKeyboard(context());
    _send("email_change_code_submitted");
    setState([this] {
      _busy = true;
      _error.reset();
    });
    const Alive alive = this->alive();
    Task<EmailChangeResult<EmailChangeConfirmed>> confirming =
        _gw().confirm(_challenge->challengeId, code);
    EmailChangeResult<EmailChangeConfirmed> result = co_await confirming;
    if (!alive || !mounted()) co_return;
    if (result.ok()) {
      // The flow is finished, so leaving the page from here on is no longer reported as a cancel.
      _closed = true;
      _stopResendTimer();
      _send("email_change_result", {{"result", "changed"}});
      setState([&] {
        _busy = false;
        _confirmedEmail = result.value->email;
        _step = Step::done;
      });
      co_return;
    }
    const EmailChangeFailure failure = *result.failure;
    _reportFailure(failure);
    // An expired code cannot be confirmed any more, so the wait is cut short: the ticker stops and
    // the zero set below brings up the resend button at once.
    if (failure.errorCode == "code_expired") _stopResendTimer();
    setState([&] {
      _busy = false;
      _codeInput.clear();
      _error = _failureText(failure);
      if (failure.errorCode == "code_expired") _resendLeft = 0;
      // The new address itself was refused, so the challenge is of no more use. The form returns
      // with the error, and the address field still holds its text for correction.
      if (failure.errorCode == "email_unavailable") {
        _challenge.reset();
        _step = Step::form;
      }
    });
  }

  // Begins the wait before another code may be requested. Any earlier ticker is stopped first,
  // since two of them would count down twice as fast. A wait of 2 shows 2, then 1, and stops
  // itself at 0; zero or a negative value starts no ticker and allows the resend right away.
  void _startResendTimer(int64_t seconds) {
    _stopResendTimer();
    const int64_t value = std::max<int64_t>(seconds, 0);
    setState([&] {
      _resendLeft = value;
      _resendTotal = value;
    });
    if (value <= 0) return;
    _resendTimer = scheduler().periodic(kResendTick, [this, alive = alive()] {
      // Disposal cancels the ticker; a tick already queued finds the page gone.
      if (!alive || !mounted()) return;
      setState([this] { _resendLeft = std::max<int64_t>(_resendLeft - 1, 0); });
      if (_resendLeft == 0) _stopResendTimer();
    });
  }

  void _stopResendTimer() { _resendTimer.cancel(); }

  // Both callers come here with an empty _requestedEmail, so it needs no clearing. Only the page
  // forgets the challenge; unlike _cancelCode, nothing is sent to the server.
  void _toForm() {
    _stopResendTimer();
    setState([this] {
      _challenge.reset();
      _codeInput.clear();
      _error.reset();
      _step = Step::form;
    });
  }

  void _cancelCode() {
    _send("email_change_cancelled", {{"step", "code"}});
    _closed = true;
    // The cancel request runs on its own and its answer is not awaited, so the page closes at once
    // whatever the server replies.
    if (_challenge) spawn(_gw().cancel(_challenge->challengeId), "email change cancel");
    MyNavigator::pop(context(), false);
  }

  void _back() {
    // Leaving counts as a cancel from the form, the code step and the unavailable view, the last
    // of which is reported as "form". _closed keeps a second back action from sending the event
    // again.
    if (_step != Step::done && _step != Step::loading && !_closed)
      _send("email_change_cancelled", {{"step", _step == Step::code ? "code" : "form"}});
    _closed = true;
    // The opener receives true only when the address was changed.
    MyNavigator::pop(context(), _step == Step::done);
  }

  Task<void> _signInAgain() {
    const Alive alive = this->alive();
    Task<bool> signingIn = openSignIn(context());
    const bool signedIn = co_await signingIn;
    // If the sign-in was not completed, the unavailable view stays with its button, so the user
    // can try again.
    if (!signedIn || !alive || !mounted()) co_return;
    Task<void> reloading = _load(false);
    co_await reloading;
  }

  std::optional<EmailChangeApiGateway> _gateway;
  TextEditingController _newEmailInput, _passwordInput, _codeInput;
  Step _step = Step::loading;
  // Last answer of the server about the account; _start adjusts it when the server demands a new
  // provider sign-in.
  std::optional<EmailChangeState> _state;
  // Reason shown by the unavailable view, while _error belongs to the form and the code step.
  std::optional<EmailChangeFailure> _failure;
  std::optional<EmailChangeChallenge> _challenge;
  // Full address of the last successful code request; empty while a change resumed from the server
  // is shown.
  std::string _requestedEmail;
  std::optional<std::string> _confirmedEmail;
  std::optional<std::string> _error;
  bool _needsSignIn = false;
  bool _busy = false;
  int64_t _resendLeft = 0, _resendTotal = 0;
  TimerHandle _resendTimer;
  bool _closed = false;
};

}  // namespace

Widget MakeEmailChangePage(std::string source) {
  auto page = std::make_shared<EmailChangePage>();
  // The source ends up in the events of this page and in the start request.
  page->source = std::move(source);
  return page;
}

EmailChangePageEvents::Sink& EmailChangePageEvents::sink() {
  // One sink for the whole program, created on first use. It is returned by reference, so
  // assigning to the result installs or removes it.
  static Sink sink;
  return sink;
}

void EmailChangePageEvents::send(const std::string& name, const nlohmann::ordered_json& props) {
  // An installed sink receives the event in place of AppActionEvents, not in addition to it; an
  // empty one falls through to the normal route.
  if (const Sink& s = sink()) {
    s(name, props);
    return;
  }
  AppActionEvents::send(name, props);
}

}  // namespace quelvo
