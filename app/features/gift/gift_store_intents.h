#pragma once
// What the backend issues before a gift is paid through an app store: the purchase intents (the
// gift, its invoice and the store account token the store purchase carries), the Google Play price
// the backend observed, and the drafts that keep one idempotency key per unchanged purchase.
// None of it is reached on this desktop, whose checkout route is always the gateway.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "features/gift/gift_models.h"
#include "foundation/task.h"
#include "platform/store_client.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

class Prefs;
struct StoreOffer;

// What every store intent answers with.
struct GiftIntentIds {
  int64_t giftId = 0;
  std::string invoiceId;
  std::string productId;
  std::string storeAccountToken;  // a UUID; never logged
  std::string status;
  bool isSettled() const { return status == "paid" || status == "activated"; }
};

struct GiftAppleIntent : GiftIntentIds {
  // Raises std::invalid_argument "Invalid gift intent".
  static GiftAppleIntent fromJson(const nlohmann::json& object);
};

struct GiftGoogleQuote {
  std::string productId;
  std::string currency;
  std::string region;
  std::string priceBasis;
  int64_t termMonths = 0;
  int64_t amountMicros = 0;
  GiftTime observedAt;
  GiftTime expiresAt;
  // Raises std::invalid_argument "Invalid Google gift quote".
  static GiftGoogleQuote fromJson(const nlohmann::json& object);
  // The offer is the listed one-time Google Play product at exactly this price, here, now.
  bool admits(const StoreOffer& offer, const std::string& region, GiftTime now) const;
};

struct GiftGoogleIntent : GiftIntentIds {
  GiftGoogleQuote quote;
  static GiftGoogleIntent fromJson(const nlohmann::json& object);
};

struct GiftGoogleSubscriptionIntent : GiftIntentIds {
  std::string basePlanId;
  // Raises std::invalid_argument "Invalid gift subscription intent".
  static GiftGoogleSubscriptionIntent fromJson(const nlohmann::json& object);
};

// The card and delivery details a store purchase is made for; their payload decides whether a
// retry reuses the idempotency key.
struct GiftStorePurchase {
  int64_t termMonths = 0;
  std::string recipientName;
  std::string message;
  std::string senderName;
  std::string lang;
  std::string design = "jelly";
  bool delivery = false;
  std::string email;
  std::optional<GiftTime> sendAt;
  bool copyToMe = false;
  bool subscription = false;
  std::optional<std::string> promo;  // "<code>:<offer tag>"
};

class GiftStoreDrafts {
 public:
  static constexpr const char* kApple = "gift_apple_draft_";
  static constexpr const char* kGoogle = "gift_google_draft_";
  static constexpr const char* kGoogleSubscription = "gift_google_sub_draft_";
  static constexpr const char* kApplePromo = "gift_apple_promo_draft_";

  // The token's owner, else "opaque-session:<revision>".
  static std::string owner(const AccountRequestScope& scope);
  // The prefix and the SHA-256 of the owner.
  static std::string key(const char* prefix, const AccountRequestScope& scope);
  // The compact JSON array the digest is taken of.
  static std::string payload(const GiftStorePurchase& purchase);
  // The stored key when the stored digest is this payload's and the key is a text, else a new
  // UUID (or makeKey's answer); written back. None when the write fails.
  static Task<std::optional<std::string>> idempotencyKey(Prefs& prefs, std::string draftKey,
                                                         std::string payload,
                                                         std::function<std::string()> makeKey = {});
  // Removes a draft once its gift is settled; a failed removal only leaves a key that the next
  // attempt replaces.
  static Task<void> drop(std::string draftKey);
};

}  // namespace quelvo
