#pragma once
// Promo codes: their quotes, offers, plans and store offers, and the refusals they end in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/promo_quote.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/my_api/user_text.h"

namespace quelvo {

struct PromoQuoteArgs {
  std::optional<std::string> cityId;
  std::optional<std::string> groupId;
  std::optional<std::string> promoMode;
  std::optional<int64_t> promoServiceId;
  int64_t quantity = 1;
  bool subscribe = false;
  std::optional<std::string> vpnTier;
};

using JsonObjects = std::vector<nlohmann::json>;

class PromoApi {
 public:
  static UserText promoFailure(const nlohmann::json& body);
  static std::string promoFailureCode(const nlohmann::json& body);
  static bool promoRefusalIsFinal(const std::optional<std::string>& code);
  static std::optional<std::string> _extractErrorCode(const nlohmann::json& body);
  // POST "/orders/quote" for one cart.
  static Task<DataOrFailure<PromoQuote>> quotePromo(AccountRequestScope scope, std::string cartKey,
                                                    std::string promoCode, OwnerTest isCurrent,
                                                    std::string paymentMethod,
                                                    std::string pricingId,
                                                    PromoQuoteArgs args = {});
  // POST "/promocodes/offers": the offers, or none on any failure.
  static Task<JsonObjects> promoOffers(AccountRequestScope scope, OwnerTest isCurrent,
                                       std::string paymentMethod, std::string pricingId,
                                       int64_t quantity, bool subscribe);
  // POST "/promocodes/plans" with the bearer token only.
  static Task<DataOrFailure<JsonObjects>> promoPlans(std::string code, std::string platform,
                                                     std::string pricingId);
  // POST "/promocodes/store-offer" with the bearer token only; one refresh after a 401.
  static Task<DataOrFailure<nlohmann::json>> storePromo(std::string code, std::string environment,
                                                        std::string platform, std::string pricingId,
                                                        std::string productId,
                                                        std::optional<std::string> promoMode,
                                                        bool retry = true);
};

}  // namespace quelvo
