#pragma once
// Every gift operation as one backend call with a typed answer. Account calls end as superseded
// when their account changes while they wait; the catalogue and the public card need no account.
// Nothing here raises.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "features/gift/gift_models.h"
#include "features/gift/gift_store_intents.h"
#include "foundation/task.h"
#include "models/promo_quote.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

using GiftGuard = std::function<std::optional<bool>()>;

// Where and when the card is e-mailed; none of it without an address.
struct GiftDeliveryRequest {
  std::optional<std::string> email;
  std::optional<GiftTime> sendAt;
  bool copyToMe = false;
};

struct GiftCreateArgs {
  GiftBilling billing = GiftBilling::once;
  GiftDeliveryRequest delivery;
  std::string design = "jelly";
  std::string lang = "en";
  std::string message;
  std::string paymentMethod;
  std::string promoCode;
  std::string promoQuoteId;
  std::string recipientName;
  std::string senderName;
  int64_t termMonths = 0;
};

struct GiftQuoteArgs {
  GiftBilling billing = GiftBilling::once;
  std::string cartKey;
  GiftGuard isCurrent;
  std::string paymentMethod;
  int64_t pricingId = 0;
  std::string promoCode;
  int64_t termMonths = 0;
};

// The intent requests of a store purchase, for the caller's scope and guard.
struct GiftIntentArgs {
  std::optional<AccountRequestScope> scope;  // none: captured when sent
  GiftBilling billing = GiftBilling::once;
  GiftDeliveryRequest delivery;
  std::string design = "jelly";
  std::string idempotencyKey;
  GiftGuard isCurrent;
  std::string lang = "en";
  std::string message;
  std::string recipientName;
  std::string senderName;
  int64_t termMonths = 0;
  std::optional<std::string> promoCode;
  std::optional<std::string> storeOfferId;
  std::string storeRegion;
};

class GiftApi {
 public:
  static Task<DataOrFailure<nlohmann::json>> _call(
      std::string method, std::string path, std::optional<AccountRequestScope> scope = std::nullopt,
      bool auth = true, std::optional<nlohmann::ordered_json> body = std::nullopt,
      GiftGuard isCurrent = {});
  // A failure passes on; a parser that raises gives "gift_bad_response" with its text.
  template <class T>
  static DataOrFailure<T> _map(const DataOrFailure<nlohmann::json>& result,
                               const std::function<T(const nlohmann::json&)>& parse) {
    if (!result.isSuccess()) return result.template as<T>();
    try {
      return DataOrFailure<T>::data(parse(result.value().value_or(nlohmann::json::object())));
    } catch (const std::exception& e) {
      return DataOrFailure<T>::expected(UserText::of(e.what()), "gift_bad_response");
    }
  }

  static Task<DataOrFailure<GiftCatalog>> catalog();
  static Task<DataOrFailure<std::vector<Gift>>> list();
  static Task<DataOrFailure<Gift>> get(int64_t id);
  static Task<DataOrFailure<GiftCreated>> create(GiftCreateArgs args);
  static Task<DataOrFailure<PromoQuote>> quotePromo(GiftQuoteArgs args);
  static Task<DataOrFailure<GiftCreated>> resumeGateway(int64_t id);
  static Task<DataOrFailure<Gift>> scheduleDelivery(int64_t id, bool copyToMe, std::string email,
                                                    std::string lang,
                                                    std::optional<GiftTime> sendAt);
  static Task<DataOrFailure<Gift>> cancelDelivery(int64_t id);
  static Task<DataOrFailure<Gift>> requestRefund(int64_t id);
  static Task<DataOrFailure<nlohmann::json>> markShared(int64_t id, std::string channel);
  static Task<DataOrFailure<Gift>> cancel(int64_t id);
  static Task<DataOrFailure<Gift>> cancelRecurring(int64_t id);
  static Task<DataOrFailure<GiftCard>> redeemPreview(std::string code);
  static Task<DataOrFailure<GiftCard>> card(std::string code);
  static Task<DataOrFailure<GiftRedeemed>> redeem(std::string cityId, std::string code,
                                                  std::string groupId);

  // POST "/gifts/apple/intent"; "promo_code" and "store_offer_id" only with a promo code.
  static Task<DataOrFailure<GiftAppleIntent>> createAppleIntent(GiftIntentArgs args);
  // POST "/gifts/googleplay/intent" for a one-time gift (no "billing").
  static Task<DataOrFailure<GiftGoogleIntent>> createGoogleIntent(GiftIntentArgs args);
  // POST "/gifts/googleplay/intent" for a gift subscription; the promo pair only when both are
  // given, "store_region" only when not empty.
  static Task<DataOrFailure<GiftGoogleSubscriptionIntent>> createGoogleSubscriptionIntent(
      GiftIntentArgs args);

  // The delivery object of the creation bodies: "email", "send_at" only with a time,
  // "copy_to_me" only when asked.
  static nlohmann::ordered_json _deliveryBody(const GiftDeliveryRequest& delivery);
  // A path segment: the value percent-encoded as one segment.
  static std::string _segment(const std::string& value);
};

}  // namespace quelvo
