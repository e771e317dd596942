/*
 * Supplies home, the purchase entry and the recurring subscriptions page with the trial offer and
 * two dialogs. The offer crosses home's seams as JSON and is turned into a TrialOffer only here.
 * The dialog adapters translate between the seams' types and the dialogs' own, and answer nullopt
 * when there is nothing to show a dialog on.
 */
#include "composition/trial_welcome_wiring.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "services/purchase_entry_router.h"
#include "services/trial_welcome.h"
#include "widgets/dialogs/cancel_reason_dialog.h"
#include "widgets/dialogs/ru_protocol_warning_dialog.h"
#include "widgets/navigator.h"
#include "widgets/trial_welcome_banner.h"

namespace quelvo {
namespace {

Widget trialWelcomeView(TrialWelcomeArgs args) {
  auto offer = trialOfferFromJson(args.offer);
  // An offer that cannot be read gives an empty widget, and none of the callbacks is passed on,
  // onShown included.
  if (!offer) return Widget();
  return MakeTrialWelcomeBanner({.offer = std::move(*offer),
                                 .extraAction = std::move(args.trialAction),
                                 .onTry = std::move(args.onTry),
                                 .onOneTime = std::move(args.onOneTime),
                                 .onLater = std::move(args.onLater),
                                 .onClose = std::move(args.onClose),
                                 .onShown = std::move(args.onShown)});
}

Task<std::optional<nlohmann::json>> trialWelcomeWindowOfferJson() {
  auto loading = TrialWelcome::loadWindowOffer();
  const std::optional<TrialOffer> offer = co_await loading;
  if (!offer) co_return std::nullopt;
  // Written by trialOfferJson, while trialWelcomeView reads with trialOfferFromJson; the two must
  // agree on the format.
  co_return trialOfferJson(*offer);
}

// The purchase entry only needs to know whether there is an offer, so the offer itself is dropped.
// This asks loadOffer, not the window offer that home uses.
Task<bool> trialWelcomeCheckoutOffered() {
  auto loading = TrialWelcome::loadOffer();
  const std::optional<TrialOffer> offer = co_await loading;
  co_return offer.has_value();
}

Task<std::optional<CancelChoice>> trialWelcomeCancelDialog(BuildContext* context,
                                                           CancelReasonDialogArgs args) {
  // A missing context gives the same answer as a dialog that ended without a choice.
  if (!context) co_return std::nullopt;
  auto showing = showCancelReasonDialog(*context, args.body, args.elementKey, args.confirmLabel,
                                        args.keepLabel, args.checkOffer, args.title);
  const std::optional<CancelReasonChoice> choice = co_await showing;
  if (!choice) co_return std::nullopt;
  // The choice is copied field by field into the page's type, so a field added to the dialog's
  // type does not reach the page until it is added here too.
  co_return CancelChoice{.reason = choice->reason,
                         .comment = choice->comment,
                         .wantsHelp = choice->wantsHelp,
                         .wantsCheck = choice->wantsCheck};
}

// Home asks without a context: the warning goes on the application's navigator.
Task<std::optional<bool>> trialWelcomeProtocolWarning(bool kestrixInUse) {
  NavigatorState* nav = rootNavigator();
  // A navigator that is absent or no longer mounted has no context to show on. The caller then
  // gets nullopt, which is neither a yes nor a no.
  if (!nav || !nav->mounted()) co_return std::nullopt;
  auto showing = showRuProtocolWarningDialog(nav->context(), kestrixInUse);
  co_return co_await showing;
}

}  // namespace

void installTrialWelcomeWiring() {
  homeViewSeams().trialWelcome.install(trialWelcomeView);
  homeViewSeams().loadWindowOffer.install(trialWelcomeWindowOfferJson);
  homeViewSeams().markTrialDeferred.install([] { TrialWelcome::markDeferred(); });
  purchaseEntrySeams().loadTrialOffer.install(trialWelcomeCheckoutOffered);
  recurringSubscriptionSeams().showCancelReasonDialog.install(trialWelcomeCancelDialog);
  homeSeams().showRuProtocolWarningDialog.install(trialWelcomeProtocolWarning);
}

}  // namespace quelvo
