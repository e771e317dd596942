/*
 * Signs a user in by e-mail and password, or hands over to another way in, and closes the page
 * with true once a session exists. The routes started here run as spawned coroutines that hold an
 * alive token, because the page can be gone when the awaited answer arrives. The e-mail and Google
 * routes work on the page's own busy flag, error text and flow, while QR, approval and sign-up
 * open further pages and read their result. On a television a QR block stands first, and a counter
 * tells it when an attempt made here has outdated its code.
 */
#include "pages/login_page.h"

#include <any>

#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/login_approval_wait_page.h"
#include "services/page_route_args.h"
#include "services/telemetry/app_action_events.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/tv_device.h"
#include "widgets/animation.h"
#include "widgets/app_icons.h"
#include "widgets/auth/apple_sign_in_flow.h"
#include "widgets/auth/auth_page_frame.h"
#include "widgets/auth/email_attempt_start.h"
#include "widgets/auth/email_form.h"
#include "widgets/basic.h"
#include "widgets/buttons/busy_primary_button.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/focus.h"
#include "widgets/inherited.h"
#include "widgets/primary_loading.h"
#include "widgets/text.h"
#include "widgets/text_fields/primary_text_field.h"
#include "widgets/tv/tv_qr_sign_in.h"

namespace quelvo {
namespace {

constexpr Logger kLog("LOGIN");
// The two tiles share this width and the Google button below them takes it whole. With the gap of
// 12 between them each tile is (320 - 12) / 2 = 154 wide.
constexpr double kAltRowWidth = 320;
constexpr double kTvGoogleWidth = 260;
constexpr double kAltTileMinHeight = 78;
constexpr double kAltIconSize = 26;
constexpr Duration kAltHighlightDuration{200};
// White at 31 of 255, about 12 % opacity, at rest and at 64 of 255, about 25 %, when lit, so the
// page's background shows through both.
const Color kAltTileResting = Color::argb(0x1FFFFFFF);
const Color kAltTileLit = Color::argb(0x40FFFFFF);
// The name the approving device shows for a television that asks to sign in.
constexpr const char* kTvDeviceName = "Android TV";

// The pointer form of any_cast gives null instead of throwing when the any is empty or holds
// another type, so a page closed without a result counts as not signed in. The type has to match
// exactly: an int of 1 is not true here.
bool isTrue(const std::any& result) {
  const bool* v = std::any_cast<bool>(&result);
  return v && *v;
}

// One alternative: an icon over a label of at most two lines, lit while pressed or focused.
struct AltTileOptions {
  Key key;
  IconData icon;
  Color iconColor = Colors::white;
  std::string label;
  std::function<void()> onTap;
};

class AltTile : public StatefulWidget {
 public:
  explicit AltTile(AltTileOptions options) : o(std::move(options)) {}
  AltTileOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "AltTile"; }
};

// Keeps the highlight apart from the options, so pressing or focusing one tile redraws that tile
// and not the whole login page.
class AltTileState : public State<AltTile> {
 public:
  Widget build(BuildContext&) override {
    const AltTileOptions& o = widget().o;
    Widget content = Column({Icon(o.icon, {.size = kAltIconSize, .color = o.iconColor}),
                             Text(o.label, {.style = {.size = 13.0, .color = Colors::white},
                                            .maxLines = 2,
                                            .overflow = TextOverflow::ellipsis,
                                            .align = TextAlign::center})},
                            {.mainAxisAlignment = MainAxisAlignment::center,
                             .mainAxisSize = MainAxisSize::min,
                             .spacing = 6});
    Widget box = AnimatedContainer(
        {.duration = kAltHighlightDuration,
         .decoration = BoxDecoration{.color = highlighted_ ? kAltTileLit : kAltTileResting,
                                     .radius = BorderRadius::circular(14)},
         .padding = EdgeInsets::symmetric(8, 10),
         .alignment = Alignment::center(),
         .child = content});
    return Pressable({.key = o.key,
                      .onPressed = o.onTap,
                      .focusRadius = 14,
                      .label = o.label,
                      .onHighlightChanged =
                          [this](bool lit) {
                            // The callback reaches the state through this, and setState is meant
                            // for a state still in the tree, hence the check.
                            if (mounted()) setState([this, lit] { highlighted_ = lit; });
                          },
                      .child = ConstrainedBox({.minHeight = kAltTileMinHeight, .child = box})});
  }

 private:
  bool highlighted_ = false;
};

std::unique_ptr<StateBase> AltTile::createState() const { return std::make_unique<AltTileState>(); }

Widget MakeAltTile(AltTileOptions options) { return std::make_shared<AltTile>(std::move(options)); }

// The GoogleSignInPage base is what lets runGoogleSignIn, beginEmailAttempt and endEmailAttempt
// take the page itself. They work on its busy flag, error text and flow through the overrides
// below.
class LoginPageState : public State<LoginPage>, public GoogleSignInPage {
 public:
  void initState() override {
    TrialOfferAnalytics::screenView("login");
    email_.setText(widget().initialEmail.value_or(""));
    error_.reset();
    busy_ = false;
    // Google starts only after the first frame, because at this point the page has not been built
    // yet. The callback may outlive the page, so the alive token is tested first: mounted() is
    // itself a member and may be called only while the state exists.
    if (widget().autoStart == LoginAutoStart::google) {
      addPostFrameCallback([this, alive = alive()] {
        if (alive && mounted()) _google();
      });
    }
  }

  void dispose() override {
    email_.clear();
    password_.clear();
    flow_.dispose();
  }

  Widget build(BuildContext& context) override {
    // Either source is enough for the television layout. It puts the QR block first, leaves Google
    // as the one alternative below the form and lifts the form's width limit.
    const bool tv = TvDevice::active() || mediaOf(context).tvMode;
    Widgets children;
    if (tv) {
      children.push_back(_tvQrBlock());
      children.push_back(
          Text(tr("tv_qr_or_email"), {.style = {.size = 14.0, .color = Color::argb(0xB3FFFFFF)}}));
    } else {
      children.push_back(SizedBox(0, 8));
    }
    children.push_back(AuthTitle(tr("login")));
    children.push_back(AuthEmailField({.key = Key("login-email"),
                                       .controller = &email_,
                                       .focusNode = &emailFocus_,
                                       .suggestions = false,
                                       .onSubmitted = [this] { passwordFocus_.requestFocus(); }}));
    children.push_back(AuthPasswordField({.key = Key("login-password"),
                                          .controller = &password_,
                                          .focusNode = &passwordFocus_,
                                          .suggestions = false,
                                          .action = TextInputAction::done,
                                          .onSubmitted = [this] { _loginNow(); }},
                                         tr("password"), tr("type_your_password"), "password"));
    children.push_back(SecondaryTextButton({.key = Key("login-forgot-password"),
                                            .text = tr("forgot_password"),
                                            .onPressed = [this] { _openReset(); }}));
    children.push_back(BusyPrimaryButton(
        busy_, Key("login-loading"),
        {.key = Key("login-button"), .text = tr("login"), .onPressed = [this] { _loginNow(); }}));
    if (error_) children.push_back(AuthErrorText(*error_, Key("login-error")));
    children.push_back(Text(tr("or"), {.style = {.size = 14.0, .color = Color::argb(0xB3FFFFFF)}}));
    // Both branches return a temporary list that lives until the loop ends, so its widgets can be
    // moved out rather than copied.
    for (auto& w : tv ? _tvProviders() : _alternatives()) children.push_back(std::move(w));
    children.push_back(AuthLinkLine(tr("don_t_have_an_account"), Key("login-signup"), tr("sign_up"),
                                    [this] { spawn(_openSignUp(), "sign-up"); }));
    return flow_.guardAuthRoute(AuthPageFrame(
        context, {.key = Key("login-page"),
                  .title = tr("login"),
                  .children = std::move(children),
                  .maxWidth = tv ? std::nullopt : std::optional<double>(kAuthFormMaxWidth)}));
  }

  // GoogleSignInPage
  StateBase& authState() override { return *this; }
  AppleSignInFlow& authFlow() override { return flow_; }
  bool& authBusy() override { return busy_; }
  // Stores the text without asking for a rebuild, so it shows only after a setState.
  void setAuthError(std::optional<std::string> text) override { error_ = std::move(text); }
  void recordGoogleFailure(const std::string& reason) override { _failed("google", reason); }
  // The flag is set before the pop so that _googleSignIn, on resuming, can tell success from an
  // attempt that came to nothing.
  void signedIn() override {
    signedIn_ = true;
    MyNavigator::pop(context(), std::any(true));
  }

 private:
  // The coroutine takes both texts by value, so typing while the request is under way does not
  // change what is sent.
  void _loginNow() { spawn(_login(email_.text(), password_.text()), "login"); }

  Task<void> _login(std::string email, std::string password) {
    // The password field's submit action leads here as well as the button, whatever the button
    // shows, so this flag is what keeps a second request from starting.
    if (busy_) {
      kLog.sign("⚠️").warn("Login already in progress, ignoring duplicate call");
      co_return;
    }
    MyNavigator::_dismissKeyboard(context());
    approvalError_.reset();
    email = trimEmail(email);
    // The form is checked before an attempt begins. A fault therefore costs no request and does
    // not outdate the code in the TV QR block.
    if (const auto fault = emailFormFault(email, password, std::nullopt)) {
      // A short password leaves the focus where it is.
      if (fault->reason != "short_password")
        (fault->field == EmailFormField::email ? emailFocus_ : passwordFocus_).requestFocus();
      _failed("email", fault->reason);
      _showError(tr(fault->messageKey));
      co_return;
    }
    const Alive alive = this->alive();
    AuthenticationAttemptPtr attempt = beginEmailAttempt(*this);
    Task<DataOrFailure<Nothing>> request = MyAPI::signIn(attempt, email, std::move(password));
    DataOrFailure<Nothing> result = co_await request;
    // The token must be tested before endEmailAttempt, which is given the page and may not get a
    // destroyed one. When that call returns true nothing is left to do here; otherwise the failure
    // is recorded and shown.
    if (!alive || endEmailAttempt(*this, attempt, result.isSuccess())) co_return;
    _failed("email", result.code().value_or("unknown"));
    // All three changes go into one setState, so the error appears, the form unlocks and the QR
    // block gets its new count in the same rebuild.
    setState([this, text = result.message()->display()] {
      error_ = text;
      busy_ = false;
      ++qrRenewal_;  // as after Google: the TV QR block's attempt went stale when this one began
    });
  }

  void _google() { spawn(_googleSignIn(), "google sign-in"); }

  // The attempt owned before the run is compared with the one owned after it. If Google returned
  // without beginning an attempt, the two are equal and the QR code is left as it is.
  Task<void> _googleSignIn() {
    const Alive alive = this->alive();
    const AuthenticationAttemptPtr before = flow_.owned();
    Task<void> google = runGoogleSignIn(*this, "sign-in");
    co_await google;
    // Google's attempt made the TV QR block's stale; without a session its code needs renewing.
    if (alive && mounted() && !signedIn_ && flow_.owned() != before)
      setState([this] { ++qrRenewal_; });
  }

  // Needs an address but no password. Its error has a place of its own below the tiles, and error_
  // is cleared at the same time so that an old message of the form does not stand beside it.
  Task<void> _confirmInApp() {
    if (busy_) co_return;
    MyNavigator::_dismissKeyboard(context());
    const std::string email = trimEmail(email_.text());
    const bool valid = isValidSignInEmail(email);
    // Sent before the address is judged, so taps with a bad address are counted too.
    AppActionEvents::send("login_approval_tapped", {{"valid_email", valid}});
    if (!valid) {
      // An address that is empty after trimming is reported as empty_fields and another bad one as
      // invalid_email, though the user reads the same text for both.
      _failed("approval", email.empty() ? "empty_fields" : "invalid_email");
      setState([this] {
        error_.reset();
        approvalError_ = tr("login_approval_email_required");
      });
      emailFocus_.requestFocus();
      co_return;
    }
    setState([this] {
      error_.reset();
      approvalError_.reset();
    });
    const Alive alive = this->alive();
    Task<std::any> opening =
        pages().open(context(), kLoginApprovalWaitRoute, LoginApprovalWaitArgs{email});
    std::any result = co_await opening;
    if (!alive) co_return;
    // A session gained on the waiting page closes this one as well. With any other result the user
    // is back at the form, so the password field takes the focus.
    if (isTrue(result)) {
      MyNavigator::pop(context(), std::any(true));
    } else {
      passwordFocus_.requestFocus();
    }
  }

  // Tests busy_ itself and does not rely only on the row in _alternatives ignoring pointers.
  void _qrTile() {
    if (busy_) return;
    AppActionEvents::send("login_qr_tapped", {{"mode", "show"}});
    spawn(_signInWithQr(), "qr sign-in");
  }

  Task<void> _signInWithQr() {
    const Alive alive = this->alive();
    Task<std::any> opening = pages().open(context(), kLoginQrRoute);
    std::any result = co_await opening;
    // The order of the test matters: context() belongs to a page that may be gone by now.
    if (alive && isTrue(result)) MyNavigator::pop(context(), std::any(true));
  }

  // Nothing is read from the reset page's result, so its task is spawned directly and no alive
  // token is needed.
  void _openReset() { spawn(pages().open(context(), kResetPasswordRoute), "reset page"); }

  Task<void> _openSignUp() {
    const Alive alive = this->alive();
    const SignupPageArgs signUp{.initialEmail = trimEmail(email_.text()), .standalone = false};
    Task<std::any> opening = pages().open(context(), kSignUpRoute, signUp);
    std::any result = co_await opening;
    if (!alive) co_return;
    // The sign-up page can answer in two ways: true closes this page too, and a string is an
    // address to carry over into the e-mail field. After any other result the form stays as it
    // was.
    if (isTrue(result)) {
      MyNavigator::pop(context(), std::any(true));
    } else if (const auto* address = std::any_cast<std::string>(&result)) {
      email_.setText(*address);
      setState([this] { error_.reset(); });
    }
  }

  Widgets _alternatives() {
    // Stretch gives both tiles the height of the taller one, so a label that wraps onto a second
    // line does not leave them uneven.
    Widget row = SizedBox(
        {.width = kAltRowWidth,
         .child = Row({Expanded(MakeAltTile({.key = Key("login-qr-button"),
                                             .icon = Icons::qrCode,
                                             .label = tr("login_qr_button"),
                                             .onTap = [this] { _qrTile(); }})),
                       Expanded(MakeAltTile(
                           {.key = Key("login-approval-button"),
                            .icon = app_icons::phoneLock,
                            .label = tr("login_approval_button"),
                            .onTap = [this] { spawn(_confirmInApp(), "login approval"); }}))},
                      {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12})});
    // The tiles know nothing of busy_, so the row is dimmed and shut off for them. The Google
    // button gets the flag itself and stays outside this wrapper.
    Widgets out{Opacity(busy_ ? 0.5 : 1.0, IgnorePointer(row, busy_))};
    if (approvalError_) out.push_back(AuthErrorText(*approvalError_, Key("login-approval-error")));
    out.push_back(
        GoogleSignInButton(Key("login-google-button"), kAltRowWidth, busy_, [this] { _google(); }));
    return out;
  }

  Widgets _tvProviders() {
    return {GoogleSignInButton(Key("login-google-button"), kTvGoogleWidth, busy_,
                               [this] { _google(); })};
  }

  Widget _tvQrBlock() {
    // The callback runs long after build has returned, so it keeps the address of the state's own
    // context. It must not be called once the page is gone.
    BuildContext* at = &context();
    return MakeTvQrSignIn([at] { MyNavigator::pop(*at, std::any(true)); }, kTvDeviceName,
                          QrSignInLayout::tv, qrRenewal_);
  }

  // The e-mail, Google and approval routes share one event name and are told apart by method.
  void _failed(const std::string& method, const std::string& reason) {
    TrialOfferAnalytics::authFailed("login_failed", TelemetryProps::object(), method, reason);
  }

  void _showError(std::string text) {
    // Taking text by reference relies on setState running the closure before it returns.
    setState([this, &text] { error_ = std::move(text); });
  }

  AppleSignInFlow flow_;
  TextEditingController email_, password_;
  FocusNode emailFocus_{"login-email"}, passwordFocus_{"login-password"};
  // Two places for errors: error_ is drawn under the login button, approvalError_ under the tiles
  // and so not on a television. Empty means that no line is drawn.
  std::optional<std::string> error_, approvalError_;
  bool busy_ = false;
  // Set only by signedIn(); the QR, approval and sign-up routes pop the page without it.
  bool signedIn_ = false;
  // Only a change of this number matters to the QR block. After the first failed login it goes
  // from 0 to 1, and the next build passes the 1 on.
  int qrRenewal_ = 0;
};

}  // namespace

std::unique_ptr<StateBase> LoginPage::createState() const {
  return std::make_unique<LoginPageState>();
}

// Both values are read once, in initState, so they set how the page starts and do not affect the
// field afterwards.
Widget MakeLoginPage(std::optional<std::string> initialEmail,
                     std::optional<LoginAutoStart> autoStart) {
  auto w = std::make_shared<LoginPage>();
  w->initialEmail = std::move(initialEmail);
  w->autoStart = autoStart;
  return w;
}

}  // namespace quelvo
