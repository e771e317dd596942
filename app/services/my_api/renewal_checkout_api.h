#pragma once
// Renewal and subscription checkouts of a service, through a web gateway or an app store. None
// resends or sends an idempotency key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/order_records.h"
#include "models/promo_quote.h"
#include "models/shared_store_quote.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

struct RenewCheckoutArgs {
  std::optional<std::string> expectedTotal;  // the price text of the option shown
  std::optional<PromoQuote> promoQuote;
  double referralAmount = 0;
  double referralTotal = 0;
};

struct StoreQuoteRequest {
  std::optional<std::string> appTransaction;  // the signed store transaction ("apple" only)
  std::optional<std::string> offerId;
  std::string pricingId;
  std::string productId;
  std::string provider;  // "apple" or "google_play"
  std::optional<std::string> storePrice;
  std::string territory;
  std::optional<std::string> promoCode;
  int64_t quantity = 1;
  int64_t otherLocations = 0;
};

inline constexpr size_t kAppTransactionMaxChars = 24576;

class RenewalCheckoutApi {
 public:
  // POST "/orders/renew": a one-time renewal with its payment link.
  static Task<DataOrFailure<OrderResponse>> renewServiceCheckout(
      std::string serviceId, std::string paymentMethod, AccountRequestScope scope,
      OwnerTest isCurrent, std::string pricingId, RenewCheckoutArgs args = {});
  // POST "/services/<id>/subscribe" through a web gateway.
  static Task<DataOrFailure<OrderResponse>> subscribeServiceCheckout(
      std::string serviceId, std::string paymentMethod, AccountRequestScope scope,
      std::string expectedTotal, OwnerTest isCurrent, std::string pricingId);
  // The same through the app store: the store account token (a UUID).
  static Task<DataOrFailure<std::string>> subscribeServiceStore(
      std::string serviceId, std::string storeProductId, AccountRequestScope scope,
      OwnerTest isCurrent, std::optional<std::string> quoteId,
      std::optional<std::string> territory);
  // "/shared-vpn/store-quotes": POST with a promo code, else GET.
  static Task<DataOrFailure<SharedStoreQuote>> sharedStoreQuote(AccountRequestScope scope,
                                                                OwnerTest isCurrent,
                                                                StoreQuoteRequest request);
  // A 409 that says the renewal options changed under the page.
  static bool isRenewalChangedConflict(int status, const nlohmann::json& body);
};

}  // namespace quelvo
