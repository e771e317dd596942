/*
 * Collects an e-mail address, asks the backend for a reset message, shows a confirmation overlay
 * and then unwinds the navigator to its first screen. The field's submit and the button both lead
 * through _resetNow to one coroutine, _resetPassword, which checks the text, sends the request and
 * follows its result. busy_ and error_ are the state that build turns into the spinner, the dimmed
 * login line and the error row. The coroutine waits twice, for the request and for the overlay,
 * and after each wait it checks that the page object still lives and its route is still active
 * before it touches members.
 */
#include "pages/reset_password_page.h"

#include <glib.h>

#include <any>

#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/blur_page.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_asset.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/auth/apple_sign_in_flow.h"
#include "widgets/auth/auth_page_frame.h"
#include "widgets/basic.h"
#include "widgets/buttons/busy_primary_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/product_button.h"
#include "widgets/navigator.h"
#include "widgets/primary_loading.h"
#include "widgets/route.h"
#include "widgets/text.h"
#include "widgets/text_fields/primary_text_field.h"

namespace quelvo {
namespace {

class ResetPasswordPageState;

class ResetPasswordPage : public StatefulOf<ResetPasswordPage, ResetPasswordPageState> {
 public:
  std::string typeName() const override { return "ResetPasswordPage"; }
};

constexpr Logger kResetPasswordPageLog("RESET PASSWORD");
constexpr double kCheckmarkSize = 44;

Widget resetSentOverlay() {
  return Column(
      {Image({.key = Key("password-reset-checkmark"),
              .asset = appAsset(kCheckmarkFillAsset),
              .width = kCheckmarkSize,
              .height = kCheckmarkSize}),
       Padding(EdgeInsets::symmetric(32, 0),
               Text(tr("password_reset_email_sent"), {.key = Key("password-reset-sent"),
                                                      .style = {.family = std::string("Raleway"),
                                                                .size = 20.0,
                                                                .weight = FontWeight::semiBold,
                                                                .color = Colors::white},
                                                      .align = TextAlign::center}))},
      {.mainAxisAlignment = MainAxisAlignment::center,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 16});
}

class ResetPasswordPageState : public State<ResetPasswordPage> {
 public:
  void initState() override { error_.reset(); }
  void dispose() override { email_.clear(); }

  Widget build(BuildContext& context) override {
    Widgets children{
        AuthTitle(tr("reset_password")),
        PrimaryTextField({.key = Key("reset-email"),
                          .label = tr("email"),
                          .hint = tr("type_your_email"),
                          .controller = &email_,
                          .keyboardType = KeyboardKind::email,
                          .onSubmitted = [this](const std::string&) { _resetNow(); }})};
    children.push_back(
        BusyPrimaryButton(busy_, Key("reset-loading"),
                          {.key = Key("reset-button"),
                           .text = upperCase(tr("reset_password"), Translations::language()),
                           .onPressed = [this] { _resetNow(); }}));
    if (error_) children.push_back(AuthErrorText(*error_, Key("reset-error")));
    // The tap handler runs after build has returned and keeps only this pointer, so the context
    // has to live as long as the widgets built here.
    BuildContext* at = &context;
    // While a request runs the login link is dimmed and takes no taps; backBusy below tells the
    // frame about the same state.
    children.push_back(
        Opacity(busy_ ? 0.5 : 1.0,
                IgnorePointer(AuthLinkLine(tr("remember_your_password"), Key("reset-login"),
                                           tr("login"), [at] { MyNavigator::pop(*at); }),
                              busy_)));
    return AuthPageFrame(context, {.key = Key("reset-page"),
                                   .title = tr("reset_password"),
                                   .children = std::move(children),
                                   .backBusy = busy_});
  }

 private:
  void _resetNow() { spawn(_resetPassword(), "password reset"); }

  Task<void> _resetPassword() {
    // The text field's submit is not tied to busy_, so a second request has to be stopped here and
    // not just at the button.
    if (busy_) {
      kResetPasswordPageLog.sign("⚠️").warn("Reset already in progress, ignoring duplicate call");
      co_return;
    }
    MyNavigator::_dismissKeyboard(context());
    const std::string email = trimEmail(email_.text());
    // Tested before the format, since an empty text has no '@' either and would get the wrong
    // message.
    if (email.empty()) {
      _showError(tr("email_is_required"));
      co_return;
    }
    // Looser than the sign-in forms: the backend judges the address.
    if (email.find('@') == std::string::npos || email.find('.') == std::string::npos) {
      // Just the presence of the two characters counts, not their order or number: ".@" gets
      // through, while a text with '@' but no dot ends here.
      _showError(tr("invalid_email_format"));
      co_return;
    }
    // There is no suspension between the busy_ test above and this point, so two submits cannot
    // both pass it.
    setState([this] {
      error_.reset();
      busy_ = true;
    });
    const Alive alive = this->alive();
    Task<DataOrFailure<Nothing>> request = MyAPI::requestPasswordReset(email);
    DataOrFailure<Nothing> result = co_await request;
    // Sent before the checks below and without using any member, so the outcome is recorded even
    // when the page has gone.
    AppActionEvents::send("password_reset_submitted", {{"ok", result.isSuccess()}});
    if (!alive || !_shown()) co_return;
    if (!result.isSuccess()) {
      setState([this, text = result.message()->display()] {
        error_ = text;
        busy_ = false;
      });
      co_return;
    }
    // busy_ is dropped before the overlay opens, so the page beneath it is already back in its
    // idle state.
    setState([this] {
      error_.reset();
      busy_ = false;
    });
    Task<std::any> overlay = pages().open(context(), kPasswordResetSuccessRoute);
    co_await overlay;
    if (!alive || !_shown()) co_return;
    // Back to the application's first screen, not to the page that opened this one.
    if (NavigatorState* navigator = navigatorOf(context())) navigator->popUntilFirst();
  }

  // Still on its navigator's stack (not popped, not on its way out).
  bool _shown() {
    Route* route = routeOf(context());
    return route == nullptr || route->isActive();
  }

  // The lambda refers to the local text, which relies on setState running it before it returns.
  void _showError(std::string text) {
    setState([this, &text] { error_ = std::move(text); });
  }

  TextEditingController email_;
  // No value means no error row; build adds the row only when a text is set.
  std::optional<std::string> error_;
  bool busy_ = false;
};

}  // namespace

Widget MakeResetPasswordPage() { return std::make_shared<ResetPasswordPage>(); }

void installResetPasswordPages(PageRegistry& pages) {
  pages.add(kResetPasswordRoute, [] { return MakeResetPasswordPage(); });
  pages.add(
      kPasswordResetSuccessRoute, [] { return MakeBlurPage(resetSentOverlay()); },
      PageTransition::opacity);
}

}  // namespace quelvo
