#pragma once
// The promo code field of an app-store checkout: the backend names the store's promotional offer a
// code grants, the field finds it in the loaded store catalogue and hands it to the page. Refusals
// that concern the plan can list the plans the code fits. This desktop loads no store catalogue,
// so an accepted code always ends with "store_offer_changed".
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/my_purch/store_offer.h"
#include "widgets/basic.h"

namespace quelvo {

class StorePromoAnalytics {
 public:
  // "ui_action" with "action", "tier", "platform" "apple" and, when given, "result".
  static void send(const std::string& action, const std::string& tier,
                   const std::optional<std::string>& result = std::nullopt);
};

using StorePromoPlans = std::vector<nlohmann::json>;

struct StorePromoFieldOptions {
  Key key;
  std::string tier = "personal";  // "personal", "shared" or "gift"
  // Replaces the backend's plan search (the gift page answers no plans).
  std::function<Task<StorePromoPlans>(std::string code)> planSource;
  std::string productId;
  std::string pricingId;
  std::optional<std::string> initialCode;
  // Only where the page can switch plans: enables the plan list and the plan search.
  std::function<void(const nlohmann::json&)> onPlanPicked;
  std::function<void(const std::string&)> onCodeChanged;
  std::optional<std::string> blockedNote;
  std::function<void(StoreOfferRef)> onOffer;
  std::function<void(bool)> onPendingChanged;
  std::optional<std::string> promoMode;
  // Shared plans: none accepts the offer, a message refuses it.
  std::function<Task<std::optional<std::string>>(StoreOfferRef, std::string code)> confirmShared;
};

Widget MakeStorePromoField(StorePromoFieldOptions options);

// The label key of a store period: "P1M" month, "P3M", "P6M", "P1Y"/"P12M" year, else none.
std::optional<std::string> storePromoPeriodKey(const std::string& period);

}  // namespace quelvo
