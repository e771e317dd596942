// The gateway trial at checkout: the page opens on auto-renewal at the trial's term, says that
// nothing is paid today and what is charged from when, and orders the trial; the user may still
// pay now or pay once instead.
#include <string>
#include <utility>

#include "localization/translations.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/trial_welcome.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"

namespace quelvo {

bool SubscriptionPageState::_trialCheckout() const {
  if (!trial_ || !recurring_ || trialDeclined_ || _shared() || _entryOrder() || _cryptoOnly())
    return false;
  // The trial is for its own term; another term is an ordinary subscription.
  const Pricing* pricing = _pricing();
  return pricing && pricing->term == std::to_string(trial_->offer()->months);
}

Task<void> SubscriptionPageState::_loadTrial() {
  const Alive alive = this->alive();
  auto loading = TrialWelcome::loadOffer(widget().inputs.termMonths);
  std::optional<TrialOffer> offer = co_await loading;
  // No offer (or an account that may not take one): the ordinary checkout stays.
  if (!alive || !mounted() || busy_ || !offer) co_return;
  setState([&] {
    const std::string months = std::to_string(offer->offer()->months);
    for (const auto& p : _prices()) {
      if (p.term == months) pricingId_ = p.id;
    }
    trial_ = std::move(offer);
    recurring_ = true;
    error_.reset();
    _orderMethods(false);
  });
}

Widget SubscriptionPageState::_trialPayNow() {
  return TextButton({.key = Key("purchase-trial-pay-now"),
                     .label = tr("purchase_trial_pay_now"),
                     .onPressed = busy_ ? std::function<void()>() : std::function<void()>([this] {
                       setState([this] {
                         trialDeclined_ = true;
                         error_.reset();
                       });
                     }),
                     .foreground = checkout_colors::muted,
                     .height = 44.0});
}

}  // namespace quelvo
