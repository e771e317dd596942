/*
 * Connects the purchase flow with the location catalogue and with the account's free tier policy.
 * A purchase route carries a PurchaseCatalogRequest, which is translated into the location page's
 * arguments. Page registration needs a registry and is a separate entry point from the seams,
 * which are filled without one.
 */
#include "composition/purchase_entry_wiring.h"

#include <utility>

#include "pages/change_location/change_location_page.h"
#include "pages/purchase/subscription_page.h"
#include "services/checkout_action.h"
#include "services/purchase_entry_router.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

Widget purchaseEntryCatalog(const PurchaseCatalogRequest& given) {
  // The request arrives const, so it is copied first; the moves below empty the copy and leave the
  // caller's request whole.
  PurchaseCatalogRequest request = given;
  ChangeLocationArgs args;
  args.accountScope = std::move(request.accountScope);
  args.isCurrent = std::move(request.isCurrent);
  args.freeTab = request.freeTab;
  args.showFreeEntry = request.showFreeEntry;
  args.shared = request.shared;
  args.trialOffer = request.trialOffer;
  args.proceedAtOnce = request.proceedAtOnce;
  args.termMonths = request.termMonths;
  args.exitCountry = std::move(request.exitCountry);
  args.exitCity = std::move(request.exitCity);
  args.pendingOrder = std::move(request.pendingOrder);
  // The one argument not taken from the request: it is the same for all purchase routes.
  args.freeEntryPlacement = "hidden";
  return MakeChangeLocationPage(std::move(args));
}

// The free tier's policy of the account; its default when the capabilities do not come.
Task<FreeUIPolicy> purchaseFreeUiPolicy(AccountRequestScope scope) {
  auto reading = _freeCapabilities(std::move(scope));
  const std::optional<FreeVpnCapabilities> capabilities = co_await reading;
  co_return capabilities ? capabilities->uiPolicy : FreeUIPolicy{};
}

}  // namespace

void installPurchaseEntryPages(PageRegistry& pages) {
  // The routes share one builder, so a route added to the list needs nothing more here.
  for (const char* route : kPurchaseCatalogRoutes)
    pages.add<PurchaseCatalogRequest>(route, purchaseEntryCatalog);
}

void installPurchaseFreeUiPolicy() {
  subscriptionPageSeams().freeUiPolicy.install(purchaseFreeUiPolicy);
}

void installPurchaseEntryNeighbours() {
  installPurchaseFreeUiPolicy();
  installPurchaseEntry();
  installCheckoutAction();
}

}  // namespace quelvo
