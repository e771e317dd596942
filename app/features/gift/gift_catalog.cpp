// The gift catalogue: terms, gateway methods, limits, the recurring offer and the store products
// each store lists for gifts.
#include <nlohmann/json.hpp>

#include "features/gift/gift_models.h"
#include "features/gift/gift_store_products.h"
#include "foundation/json_util.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

// Paired by position with both store suffix tables, so a new or moved term needs the same change
// in each.
constexpr std::array<int64_t, 3> kGiftCatalogTerms = {1, 3, 12};

// Strict on purpose of the flag: the text "true", the number 1, null and an absent value all count
// as false.
bool giftCatalogTrue(const nlohmann::json* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// A block of the wrong type is treated like an absent one, so the helpers below have only null to
// handle.
const nlohmann::json* giftCatalogBlock(const nlohmann::json& object, const char* key) {
  const nlohmann::json* block = jsonMember(object, key);
  return block != nullptr && block->is_object() ? block : nullptr;
}

// Texts of an array; absent or null is empty, any other non-array is unreadable.
std::vector<std::string> giftCatalogTexts(const nlohmann::json* value, const char* what) {
  std::vector<std::string> out;
  if (value == nullptr || value->is_null()) return out;
  // Nothing here catches this, so a single malformed list fails the whole catalogue instead of
  // passing as empty.
  if (!value->is_array()) throw GiftCatalogUnreadable(std::string(what) + " is not a list");
  for (const auto& item : *value) out.push_back(gift_json::str(&item));
  return out;
}

std::string giftProductId(std::string_view suffix) {
  return std::string(kAppId) + std::string(suffix);
}

// The one-time products of an enabled store block: only the exact id of each term.
std::map<int64_t, std::string> giftCatalogProducts(const nlohmann::json* block) {
  // The result may hold fewer than three terms. A product whose id differs from the expected one
  // is left out without an error, and the other terms stay.
  std::map<int64_t, std::string> out;
  if (block == nullptr || !giftCatalogTrue(jsonMember(*block, "enabled"))) return out;
  const nlohmann::json* products = jsonMember(*block, "products");
  if (products == nullptr || !products->is_object()) return out;
  for (size_t i = 0; i < kGiftCatalogTerms.size(); ++i) {
    const std::string expected = giftProductId(kGiftStoreSuffixes[i]);
    const nlohmann::json* id = jsonMember(*products, std::to_string(kGiftCatalogTerms[i]).c_str());
    // The type test must come first, because get<std::string>() raises on any other JSON type.
    if (id != nullptr && id->is_string() && id->get<std::string>() == expected)
      out[kGiftCatalogTerms[i]] = expected;
  }
  return out;
}

// A missing block or list means both kinds of billing, while a list that is present is taken
// literally: an empty one, or one with only unknown names, allows neither.
std::set<GiftBilling> giftCatalogBillings(const nlohmann::json* block) {
  const std::set<GiftBilling> both{GiftBilling::once, GiftBilling::subscription};
  if (block == nullptr) return both;
  const nlohmann::json* list = jsonMember(*block, "store_promo_billing");
  if (list == nullptr || !list->is_array()) return both;
  std::set<GiftBilling> out;
  for (const auto& item : *list) {
    if (item == "once") out.insert(GiftBilling::once);
    if (item == "subscription") out.insert(GiftBilling::subscription);
  }
  return out;
}

bool giftCatalogStorePromo(const nlohmann::json* block) {
  return block != nullptr && giftCatalogTrue(jsonMember(*block, "enabled")) &&
         giftCatalogTrue(jsonMember(*block, "store_promo"));
}

// The subscription products of an enabled block: a term of at least 1 whose id is the fixed one.
std::map<int64_t, std::string> giftSubscriptionProducts(const nlohmann::json* block) {
  std::map<int64_t, std::string> out;
  if (block == nullptr || !giftCatalogTrue(jsonMember(*block, "enabled"))) return out;
  const nlohmann::json* products = jsonMember(*block, "products");
  if (products == nullptr || !products->is_object()) return out;
  // Walks the keys the backend sent instead of looking up known terms. Key "12" reads as 12,
  // matches the third term and is checked against the third suffix.
  for (auto it = products->begin(); it != products->end(); ++it) {
    const nlohmann::json key = it.key();
    const int64_t term = gift_json::integer(&key);
    if (term < 1) continue;
    for (size_t i = 0; i < kGiftCatalogTerms.size(); ++i) {
      if (kGiftCatalogTerms[i] != term) continue;
      const std::string expected = giftProductId(kGiftSubscriptionStoreSuffixes[i]);
      // Two keys that read as the same term can only store the same id, so their order does not
      // matter.
      if (gift_json::str(&it.value()) == expected) out[term] = expected;
    }
  }
  return out;
}

// Any value below 1 gives the fallback, so a "max_name" of 0 becomes 40 and never forbids names
// altogether.
int64_t giftCatalogLimit(const nlohmann::json& object, const char* key, int64_t fallback) {
  const int64_t value = gift_json::integer(jsonMember(object, key));
  return value < 1 ? fallback : value;
}

}  // namespace

std::string_view giftBillingName(GiftBilling billing) {
  return billing == GiftBilling::subscription ? "subscription" : "once";
}

// A non-object yields a default term. Validity is not judged here; GiftCatalog::fromJson drops
// terms shorter than one month.
GiftTerm GiftTerm::fromJson(const nlohmann::json& object) {
  GiftTerm t;
  if (!object.is_object()) return t;
  t.termMonths = gift_json::integer(jsonMember(object, "term_months"));
  t.price = gift_json::real(jsonMember(object, "price"));
  t.currency = gift_json::str(jsonMember(object, "currency"));
  if (t.currency.empty()) t.currency = "USD";
  t.perMonth = gift_json::real(jsonMember(object, "per_month"));
  t.pricingId = gift_json::integer(jsonMember(object, "pricing_id"));
  return t;
}

GiftSubscriptionOffer GiftSubscriptionOffer::fromJson(const nlohmann::json* value) {
  GiftSubscriptionOffer offer;
  // Returns before the method list is read, so a malformed list in a disabled offer cannot fail
  // the catalogue.
  if (value == nullptr || !value->is_object() || !giftCatalogTrue(jsonMember(*value, "enabled")))
    return offer;
  offer.enabled = true;
  offer.methods = giftCatalogTexts(jsonMember(*value, "methods"), "subscription methods");
  offer.appleProducts = giftSubscriptionProducts(giftCatalogBlock(*value, "native_apple"));
  offer.googleProducts = giftSubscriptionProducts(giftCatalogBlock(*value, "native_google"));
  return offer;
}

GiftCatalog GiftCatalog::fromJson(const nlohmann::json& object) {
  GiftCatalog c;
  if (!object.is_object()) return c;
  const nlohmann::json* apple = giftCatalogBlock(object, "native_apple");
  const nlohmann::json* google = giftCatalogBlock(object, "native_google");
  // The store blocks may be null here; each helper accepts that and returns its own default.
  c.appleProducts = giftCatalogProducts(apple);
  c.googleProducts = giftCatalogProducts(google);
  c.appleStorePromo = giftCatalogStorePromo(apple);
  c.googleStorePromo = giftCatalogStorePromo(google);
  c.appleStorePromoBilling = giftCatalogBillings(apple);
  c.googleStorePromoBilling = giftCatalogBillings(google);
  if (const nlohmann::json* terms = jsonMember(object, "terms"); terms && !terms->is_null()) {
    if (!terms->is_array()) throw GiftCatalogUnreadable("terms is not a list");
    for (const auto& item : *terms) {
      // Bad entries are skipped one by one, unlike a "terms" value that is no list at all, which
      // raises.
      if (!item.is_object()) continue;
      GiftTerm term = GiftTerm::fromJson(item);
      if (term.termMonths >= 1) c.terms.push_back(std::move(term));
    }
  }
  // The flag is only recorded: a disabled catalogue still has its remaining fields read and can
  // still raise on a malformed list.
  c.enabled = giftCatalogTrue(jsonMember(object, "enabled"));
  c.maxName = giftCatalogLimit(object, "max_name", 40);
  c.maxMessage = giftCatalogLimit(object, "max_message", 300);
  c.codeValidMonths = giftCatalogLimit(object, "code_valid_months", 12);
  c.refundAfterDays = giftCatalogLimit(object, "refund_after_days", 15);
  c.methods = giftCatalogTexts(jsonMember(object, "methods"), "methods");
  c.subscription = GiftSubscriptionOffer::fromJson(jsonMember(object, "subscription"));
  return c;
}

}  // namespace quelvo
