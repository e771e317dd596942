#pragma once
// What the purchase page is given when a location is handed to it: the package, the place and
// route, the order being resumed and the switches it opens with. It answers true when an order
// went through.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "models/order_records.h"
#include "models/ru_closed_alternative.h"
#include "models/vpn_package_model.h"
#include "services/my_api/order_api.h"

namespace quelvo {

// One leg of the route the purchase page shows: labels and the lower-case country code.
struct RouteLeg {
  std::string city;
  std::string country;
  std::string flag;
  bool operator==(const RouteLeg&) const = default;
};

// The trial's checkout of a tested route (features/nopay/checkout/nopay_checkout.h).
struct NopayCheckoutContext;

struct SubscriptionPageInputs {
  std::optional<AccountRequestScope> accountScope;
  std::function<bool()> isCurrent;
  VpnPackage package;
  // Called with the alternative the page offers for a location closed from Russia.
  std::function<void(RuClosedAlternative)> onRuClosedAlternative;
  std::string countryId;
  std::string cityId;
  std::optional<int> termMonths;
  bool trialOffer = false;
  std::optional<int64_t> initialUpgradeFromQuantity;
  std::optional<int> quantity;  // only 2 or more
  std::vector<OrderLocation> locations;
  std::optional<std::vector<VpnCountry>> countries;
  std::optional<PendingOrder> pendingOrder;
  bool routeUnchanged = false;
  std::optional<PendingOrderSummary> pendingSummary;
  bool useReferralBonus = false;
  std::string selectedLocationLabel;
  std::vector<RouteLeg> selectedRoute;
  bool initialHomeDirect = false;
  std::function<Task<bool>(bool homeDirect)> onHomeDirectCommit;
  bool initialSharedTab = false;
  bool initialFreeTab = false;
  bool showFreeEntry = false;
  // The exit a paired domestic entry is bought for (the order's "entry_for_exit").
  std::optional<int64_t> entryForExit;
  // A code the page opens with, applied at once.
  std::optional<std::string> promoCode;
  // Given when the trial sells the route it tested; none for every other purchase.
  std::shared_ptr<NopayCheckoutContext> nopayCheckout;
};

}  // namespace quelvo
