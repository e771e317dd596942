#pragma once
// Where a purchase request really lands: the sign-in page first when signed out, the renewal of a
// service, an unpaid order that already matches, the free tariff's page, or the location catalogue
// in one of its purchase modes. Each decision is reported as "purchase_entry_opened".
#include <array>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "models/free_vpn_capabilities.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "services/purchase_entry.h"
#include "utils/app_routes.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr std::array<const char*, 7> kPurchaseCatalogRoutes = {
    kPendingOrderFormRoute, kPendingOrderCheckoutRoute, kPendingOrderTrialRoute,
    kPurchaseTrialRoute,    kPurchaseOrderRoute,        kPurchaseSharedRoute,
    kPurchaseFreeRoute};

// The neighbours the router asks; its pages it opens by route.
struct PurchaseEntrySeams {
  // Opens the renewal page of a service and completes when it closes.
  Seam<Task<void>(BuildContext*, Alive, std::string, AccountRequestScope)> openRenewalPage;
  // Whether the gateway trial is offered (no term).
  Seam<Task<bool>()> loadTrialOffer;

  PurchaseEntrySeams();
  static void resetForTest();
};
PurchaseEntrySeams& purchaseEntrySeams();

// Completes when the page it pushed is closed (or at once when it opened none). `alive` tells
// whether `context` is still there after a wait.
Task<void> openPurchaseEntry(BuildContext* context, Alive alive, PurchaseEntry entry,
                             std::string source, std::optional<std::string> promoLink = {});
// The same on the application's root navigator, once it is there.
Task<void> openPurchaseEntryOnRoot(PurchaseEntry entry, std::string source,
                                   std::optional<std::string> promoLink = {});

// The free tariff's upsell for the purchase route (prices stripped without gateway checkout).
Task<FreeUpsellPtr> loadFreeUpsell();
// Capabilities under the scope (any scope without one), at most 8 s; none on any failure.
Task<std::optional<FreeVpnCapabilities>> _freeCapabilities(
    std::optional<AccountRequestScope> scope);
// The unpaid order an entry asks to resume, at most 6 s; none on any failure.
Task<std::optional<PendingOrder>> _unpaidOrder(PurchaseEntry entry);
// The service a renewal without an id means.
Task<std::optional<std::string>> _serviceToRenew(AccountRequestScope scope);

// Installs the router into the start-up's seam.
void installPurchaseEntry();

}  // namespace quelvo
