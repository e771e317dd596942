/*
 * Shows the QR sign-in block on a page of its own, with a short text above it and a way back to
 * the password below. One closure closes the page for all its controls, with true from the sign-in
 * block and false from the password button or the back action.
 */
#include "pages/login_qr_page.h"

#include <any>

#include "localization/translations.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "widgets/auth/login_approval_widgets.h"
#include "widgets/basic.h"
#include "widgets/text.h"
#include "widgets/tv/tv_qr_sign_in.h"

namespace quelvo {
namespace {

// Declared ahead because LoginQrPage names its state as a template argument before that class is
// defined.
class LoginQrPageState;

class LoginQrPage : public StatefulOf<LoginQrPage, LoginQrPageState> {
 public:
  std::string typeName() const override { return "LoginQrPage"; }
};

class LoginQrPageState : public State<LoginQrPage> {
 public:
  void initState() override {
    // Sent from initState and not from build, so redrawing the page does not count as another
    // visit.
    AppActionEvents::send("login_qr_shown", AppActionEvents::Props::object(), /*anywhere=*/true);
  }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    // The pointer is copied into the closure and the closure into each callback, so they stay
    // usable after build returns, as long as the context itself lives.
    auto close = [at](bool signedIn) { MyNavigator::pop(*at, std::any(signedIn)); };
    Widget content =
        Column({Text(tr("login_qr_title"), {.style = approvalText(24, {.weight = FontWeight::bold}),
                                            .align = TextAlign::center}),
                Text(tr("login_qr_text"),
                     {.style = approvalText(15, {.color = Color::argb(0xB3FFFFFF), .height = 1.4}),
                      .align = TextAlign::center}),
                MakeTvQrSignIn([close] { close(true); }, ClientIdentity::deviceLabel(),
                               QrSignInLayout::page),
                ApprovalGhostButton(
                    tr("login_approval_with_password"), [close] { close(false); },
                    Key("login-qr-password"))},
               {.key = Key("login-qr-page"),
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .spacing = 18});
    return ApprovalPageFrame(context, {.child = content, .onBack = [close] { close(false); }});
  }
};

}  // namespace

Widget MakeLoginQrPage() { return std::make_shared<LoginQrPage>(); }

}  // namespace quelvo
