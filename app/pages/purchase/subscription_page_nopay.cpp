// The purchase page opened by the trial's checkout of a tested route: the trial's card on top,
// the real prices of a package the trial could only price from its hint, and the sign-in a
// guest needs before the order.
#include <utility>

#include "features/nopay/checkout/nopay_checkout_card.h"
#include "features/nopay/checkout/nopay_order_builder.h"
#include "features/nopay/flow_bc/nopay_flow_context.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"

namespace quelvo {
namespace {

bool nopayPageSynthetic(const VpnPackage& package) {
  for (const auto& p : package.pricing) {
    if (p.pricingId.starts_with(kNopaySynthPrefix)) return true;
  }
  return false;
}

const VpnPackage* nopayPagePackage(const std::vector<VpnCountry>& catalogue,
                                   const std::string& id) {
  for (const auto& country : catalogue) {
    for (const auto& package : country.packages) {
      if (package.id == id && !package.pricing.empty()) return &package;
    }
  }
  return nullptr;
}

}  // namespace

bool SubscriptionPageState::_shared() const {
  const auto& ctx = _nopay();
  return sharedTab_ || (ctx && ctx->shared);
}

const std::vector<Pricing>& SubscriptionPageState::_prices() const {
  if (sharedPricing_) return *sharedPricing_;
  return realPricing_ ? *realPricing_ : widget().inputs.package.pricing;
}

// This desktop's page orders itself through the gateway and opens only the payment in the
// browser; the free tab shows no checkout.
bool SubscriptionPageState::_inAppCheckout() const {
  return GatewayCheckoutAccess::kPaysThroughGateway && !freeTab_;
}

// A package priced from the trial's hint is looked up in the catalogue: its real prices replace
// the hint's, and the exit's real prices go to the checkout for a later downgrade.
Task<void> SubscriptionPageState::_refreshNopayPrices() {
  const auto ctx = _nopay();
  if (!ctx) co_return;
  const VpnPackage& own = widget().inputs.package;
  const std::shared_ptr<const NopayOrderPlan> exit = ctx->plan.exitOnly;
  const bool ownSynthetic = nopayPageSynthetic(own);
  if (!ownSynthetic && !(exit && nopayPageSynthetic(exit->package))) co_return;
  const Alive alive = this->alive();
  std::optional<std::vector<VpnCountry>> catalogue = PackageListApi::peekAnyCachedFullPackageList();
  if (!catalogue) {
    OwnerTest owner = [this, alive] { return std::optional<bool>(alive && _current()); };
    auto loading =
        PackageListApi::getFullPackageList({.accountScope = *scope_, .isCurrent = owner});
    const DataOrFailure<std::vector<VpnCountry>> answer = co_await loading;
    if (!alive || !_current()) co_return;
    if (answer.isSuccess() && answer.value()) catalogue = *answer.value();
  }
  if (!catalogue) co_return;
  const std::string exitId = exit ? exit->package.id : own.id;
  const VpnPackage* exitFound = nopayPagePackage(*catalogue, exitId);
  const VpnPackage* real = ownSynthetic && !busy_ ? nopayPagePackage(*catalogue, own.id) : nullptr;
  const Pricing* before = _pricing();
  const std::string term = before ? before->term : std::string();
  setState([&] {
    if (exitFound) ctx->exitPricing = exitFound->pricing;
    if (!real) return;
    realPricing_ = real->pricing;
    pricingId_ = realPricing_->front().id;
    for (const auto& p : *realPricing_) {
      if (p.term == term) {
        pricingId_ = p.id;
        break;
      }
    }
  });
}

Widget SubscriptionPageState::_nopayCard() {
  const auto& ctx = _nopay();
  const bool currencyNote = method_.starts_with("payssion_");
  if (!_inAppCheckout()) return MakeNopayCheckoutCard(ctx, false, currencyNote);
  return MakeNopayCheckoutCard(ctx, true, currencyNote, ctx->exitPricing);
}

// The checkout's own sign-in; its scope is the page's from then on.
Task<bool> SubscriptionPageState::_nopaySignIn() {
  const auto ctx = _nopay();
  if (!ctx || scope_->accessToken()) co_return true;
  if (!ctx->onSignIn) co_return false;
  const Alive alive = this->alive();
  auto signing = ctx->onSignIn(NopayFlowContext::of(*this));
  const std::optional<AccountRequestScope> scope = co_await signing;
  if (!alive || !mounted() || !scope) co_return false;
  setState([&] { scope_ = *scope; });
  spawn(_loadCheckoutCountry(), "purchase checkout country");
  co_return _current();
}

}  // namespace quelvo
