#pragma once
// A gift as the backend answers it: the account's own gifts (with a recurring subscription and
// an e-mail delivery), the answer to creating one, the public card of a code and the answer to
// redeeming it. The readers are lenient and never fail.
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

using GiftTime = std::chrono::system_clock::time_point;

namespace gift_json {
// The text form; "" for a missing or null value.
std::string str(const nlohmann::json* value);
// An integer as it is, else the text parsed (sign and decimal digits, or "0x" and hex); else 0.
int64_t integer(const nlohmann::json* value);
// A number, else the text parsed as a real number; else 0.
double real(const nlohmann::json* value);
// ISO 8601 (a blank between date and time allowed); none when missing or unreadable.
std::optional<GiftTime> date(const nlohmann::json* value);
// One of "jelly", "party", "winter", "heart" exactly, else "jelly".
std::string design(const nlohmann::json* value);
}  // namespace gift_json

struct GiftRecurring {
  std::string provider;  // "apple", "googleplay", else a gateway subscription
  std::string status;    // "active", "pending", "canceled", "ended"
  int64_t periodsPaid = 0;
  bool cancelable = false;
  std::string manageUrl;
  // Only an object whose provider and status are both non-empty.
  static std::optional<GiftRecurring> fromJson(const nlohmann::json* value);
};

struct GiftDelivery {
  std::string email;
  bool copyToMe = false;
  std::optional<GiftTime> sendAt;  // none: as soon as possible
  std::optional<GiftTime> sentAt;
  std::string status;
  // Only for an object.
  static std::optional<GiftDelivery> fromJson(const nlohmann::json* value);
};

struct Gift {
  int64_t id = 0;
  std::string billing = "once";  // or "subscription"
  std::optional<GiftRecurring> recurring;
  std::string status;
  int64_t termMonths = 0;
  std::string paymentMethod;
  std::string recipientName;
  std::string message;
  std::string senderName;
  std::string lang = "en";
  std::string design = "jelly";
  std::string code;  // a bearer value: never logged
  std::string link;
  std::optional<GiftTime> createdAt;
  std::optional<GiftTime> paidAt;
  std::optional<GiftTime> expiresAt;
  std::optional<GiftDelivery> delivery;
  std::optional<GiftTime> activatedAt;
  std::string recipientMasked;
  bool refundable = false;
  std::map<std::string, std::string> shareText;  // card language -> ready-made text

  static Gift fromJson(const nlohmann::json& object);
  bool isPending() const { return status == "pending_payment"; }
  bool isStoreGift() const { return paymentMethod == "apple_iap" || paymentMethod == "google_iap"; }
  bool isShareable() const { return status == "paid" && !code.empty(); }
};

struct GiftCreated {
  int64_t giftId = 0;
  std::string paymentUrl;
  static GiftCreated fromJson(const nlohmann::json& object);
};

struct GiftCard {
  int64_t termMonths = 0;
  std::string state = "available";
  std::string recipientName;
  std::string message;
  std::string senderName;
  std::string lang = "en";
  std::string design = "jelly";
  std::optional<GiftTime> expiresAt;
  std::optional<bool> canActivate;  // none when the key is absent
  std::optional<std::string> reason;
  bool ownGift = false;

  static GiftCard fromJson(const nlohmann::json& object);
  bool available() const { return state == "available"; }
};

struct GiftRedeemed {
  int64_t termMonths = 0;
  std::optional<GiftTime> paidUntil;
  // The VPN the gift became; "" when the answer names none.
  std::string serviceId;
  static GiftRedeemed fromJson(const nlohmann::json& object);
};

enum class GiftBilling { once, subscription };
std::string_view giftBillingName(GiftBilling billing);

struct GiftTerm {
  int64_t termMonths = 0;
  double price = 0;
  std::string currency = "USD";
  double perMonth = 0;
  int64_t pricingId = 0;  // 0: no backend pricing (terms the store route builds)
  static GiftTerm fromJson(const nlohmann::json& object);
};

struct GiftSubscriptionOffer {
  bool enabled = false;
  std::vector<std::string> methods;
  std::map<int64_t, std::string> appleProducts;
  std::map<int64_t, std::string> googleProducts;
  // The disabled offer unless an object with "enabled" true; raises GiftCatalogUnreadable for
  // "methods" that is present but not an array.
  static GiftSubscriptionOffer fromJson(const nlohmann::json* value);
};

// "terms", "methods" or the subscription's "methods" present but not an array.
class GiftCatalogUnreadable : public std::runtime_error {
 public:
  explicit GiftCatalogUnreadable(const std::string& what) : std::runtime_error(what) {}
};

struct GiftCatalog {
  bool appleStorePromo = false;
  bool googleStorePromo = false;
  std::set<GiftBilling> appleStorePromoBilling{GiftBilling::once, GiftBilling::subscription};
  std::set<GiftBilling> googleStorePromoBilling{GiftBilling::once, GiftBilling::subscription};
  std::vector<GiftTerm> terms;
  GiftSubscriptionOffer subscription;
  bool enabled = true;
  int64_t maxName = 40;
  int64_t maxMessage = 300;
  int64_t codeValidMonths = 12;
  int64_t refundAfterDays = 15;
  std::vector<std::string> methods;
  std::map<int64_t, std::string> appleProducts;
  std::map<int64_t, std::string> googleProducts;
  static GiftCatalog fromJson(const nlohmann::json& object);
};

// A store gift subscription of this provider is active or pending.
bool giftStoreSubscriptionTaken(const std::vector<Gift>& gifts, const std::string& provider);

// A promo code as gift requests send and compare it: trimmed, every letter in capitals.
std::string giftPromoCode(std::string_view text);

}  // namespace quelvo
