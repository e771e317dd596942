// The keep flow's pages and sheets: the sign-in and other-account sheets, the accounts pages and
// the purchase page, put behind the flow's seams when the application starts.
#include <utility>

#include "features/nopay/checkout/nopay_checkout.h"
#include "features/nopay/checkout/nopay_keep_flow.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "features/nopay/screens/nopay_last_minute_sheet.h"
#include "features/nopay/screens/nopay_signin_sheet.h"
#include "features/nopay/screens/nopay_unavailable_sheets.h"
#include "pages/purchase/subscription_page.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

// Narrows the sheet's answer to what the keep flow asks: true only for the sign-in action, false
// for any other.
Task<bool> keepOtherAccountSheet(BuildContext& context, NopayEngine& engine,
                                 std::optional<std::string> hint,
                                 std::optional<std::string> hintKind) {
  Task<NopayOtherAccountAction> showing = showNopayOtherAccount(
      context, engine, NopayAccountHint{std::move(hint), std::move(hintKind)});
  co_return (co_await showing) == NopayOtherAccountAction::signin;
}

// The task carries no result, so its end does not tell the caller whether the user signed in.
Task<void> keepAuthPage(BuildContext& context, NopayAuthMethod method) {
  LoginPageArgs login;
  switch (method) {
    case NopayAuthMethod::apple:
      login.autoStart = LoginAutoStart::apple;
      break;
    case NopayAuthMethod::google:
      login.autoStart = LoginAutoStart::google;
      break;
    // Sign-up has its own page and returns here; falling out of the switch would open the login
    // page after it.
    case NopayAuthMethod::emailSignup: {
      Task<std::any> signingUp = pages().open(context, kSignUpPageRoute, SignupPageArgs{});
      co_await signingUp;
      co_return;
    }
    // Keeps the default autoStart, so the login page opens without a provider chosen here.
    case NopayAuthMethod::emailLogin:
      break;
  }
  Task<std::any> pushed = pages().open(context, kLoginPageRoute, login);
  co_await pushed;
}

// Takes the arguments by value and moves them out field by field, so no field may be read after
// its own move; locations and context are still whole when their turn comes.
Task<void> keepPurchasePage(BuildContext& context, NopayPurchaseArgs args) {
  SubscriptionPageInputs inputs;
  inputs.accountScope = args.scope;
  inputs.isCurrent = std::move(args.isCurrent);
  inputs.package = std::move(args.package);
  inputs.countryId = std::move(args.groupId);
  inputs.cityId = std::move(args.cityId);
  inputs.trialOffer = false;
  inputs.quantity = args.quantity;
  for (const auto& location : args.locations) {
    inputs.locations.push_back(OrderLocation{location.groupId, location.cityId});
  }
  inputs.nopayCheckout = std::move(args.context);
  inputs.initialHomeDirect = false;
  Task<bool> open = subscriptionPageSeams().open(&context, std::move(inputs));
  co_await open;
}

}  // namespace

// Has to run before the keep flow opens any of these. The last line serves the home hooks instead:
// until it runs, their notice question answers false without showing a sheet.
void installNopayKeepScreens() {
  auto& seams = nopayKeepSeams();
  seams.signin.install(showNopaySignin);
  seams.otherAccount.install(keepOtherAccountSheet);
  seams.authPage.install(keepAuthPage);
  seams.purchase.install(keepPurchasePage);
  nopayHomeSeams().notifyAsk.install(showNopayNotifyAsk);
}

}  // namespace quelvo
