/*
 * Parses the backend's store intents and price quote strictly, matches a store offer against that
 * quote, and keeps the draft that lets a retried purchase reuse its idempotency key. Each fromJson
 * copies fields first and then validates them together, raising std::invalid_argument instead of
 * returning a half-valid object. For drafts, the account scope gives the preference key and the
 * purchase gives the payload; idempotencyKey compares the payload's digest with the stored one,
 * and drop removes the entry. The parsers keep no state; drafts live in Prefs.
 */
#include "features/gift/gift_store_intents.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "features/gift/gift_store_products.h"
#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/saturating.h"
#include "foundation/sha256.h"
#include "foundation/uuid.h"
#include "models/lenient_text.h"
#include "services/my_purch/store_offer.h"
#include "services/prefs/prefs.h"
#include "utils/ascii_shape.h"

namespace quelvo {
namespace {

const nlohmann::json* giftIntentMember(const nlohmann::json& object, const char* key) {
  return jsonMember(object, key);
}

// The type is tested before get, so a missing member or one of another type is a mismatch and not
// an exception.
bool giftIntentIsText(const nlohmann::json* value, const char* expected) {
  return value != nullptr && value->is_string() && value->get<std::string>() == expected;
}

// A JSON 2.0 or "2" does not match 2: only a number written as an integer counts.
bool giftIntentIsInteger(const nlohmann::json* value, int64_t expected) {
  return value != nullptr && value->is_number_integer() && value->get<int64_t>() == expected;
}

// "service_id" 0 or "0".
bool giftIntentNoService(const nlohmann::json* value) {
  return giftIntentIsInteger(value, 0) || giftIntentIsText(value, "0");
}

// The invoice id is an integer above 0, written as digits or as a number.
bool giftIntentInvoice(const std::string& text) {
  // At most 18 digits keeps stoll inside 64 bits, so it cannot throw here. "0042" passes as 42,
  // while "000" has the right shape but fails the test above 0.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return std::stoll(text) > 0;
}

bool giftIntentStatus(const std::string& status) {
  return status == "pending_payment" || status == "paid" || status == "activated";
}

// A time that carries "Z" or a numeric offset, so that it reads as UTC.
std::optional<GiftTime> giftIntentZonedTime(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string text = trimText(value->get<std::string>());
  // The offset is looked for only after the separator, because the hyphens of the date would
  // otherwise pass for a sign: "2025-01-02T10:00:00" is refused, and the same time with "+02:00"
  // goes on to the date parser.
  const size_t t = text.find_first_of("Tt ");
  if (t == std::string::npos) return std::nullopt;
  const std::string clock = text.substr(t + 1);
  const bool zoned = (!clock.empty() && (clock.back() == 'Z' || clock.back() == 'z')) ||
                     clock.find_first_of("+-") != std::string::npos;
  if (!zoned) return std::nullopt;
  return gift_json::date(value);
}

std::string giftOneTimeProduct(int64_t months) {
  static constexpr int64_t kTerms[] = {1, 3, 12};
  // The terms run parallel to kGiftStoreSuffixes, so both must keep the same order: 3 months takes
  // the suffix at index 1. Another term, such as 6, gives an empty id.
  for (size_t i = 0; i < 3; ++i) {
    if (kTerms[i] == months) return std::string(kAppId) + std::string(kGiftStoreSuffixes[i]);
  }
  return {};
}

[[noreturn]] void giftIntentInvalid(const char* what) { throw std::invalid_argument(what); }

// The ids an Apple and a Google subscription intent both answer with.
void giftIntentReadIds(GiftIntentIds& i, const nlohmann::json& object) {
  // Only reads; giftIntentIdsValid has to follow before the values are used.
  i.giftId = gift_json::integer(giftIntentMember(object, "gift_id"));
  i.invoiceId = gift_json::str(giftIntentMember(object, "invoice_id"));
  i.productId = gift_json::str(giftIntentMember(object, "product_id"));
  i.storeAccountToken = gift_json::str(giftIntentMember(object, "store_account_token"));
  i.status = gift_json::str(giftIntentMember(object, "status"));
}

// A gift's intent, for a real gift, in a known state, with a well-formed invoice and token.
bool giftIntentIdsValid(const GiftIntentIds& i, const nlohmann::json& object) {
  // The product id is not looked at here, so the Google parsers test it themselves.
  return giftIntentIsText(giftIntentMember(object, "purpose"), "gift") && i.giftId > 0 &&
         giftIntentInvoice(i.invoiceId) && giftIntentStatus(i.status) &&
         isUuidText(i.storeAccountToken);
}

}  // namespace

GiftAppleIntent GiftAppleIntent::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) giftIntentInvalid("Invalid gift intent");
  GiftAppleIntent i;
  giftIntentReadIds(i, object);
  // Here "service_id" must be present, since a missing member is not a zero; the subscription
  // intent accepts its absence.
  if (!giftIntentIdsValid(i, object) ||
      !giftIntentNoService(giftIntentMember(object, "service_id"))) {
    giftIntentInvalid("Invalid gift intent");
  }
  return i;
}

GiftGoogleQuote GiftGoogleQuote::fromJson(const nlohmann::json& object) {
  constexpr const char* kInvalid = "Invalid Google gift quote";
  if (!object.is_object()) giftIntentInvalid(kInvalid);
  GiftGoogleQuote q;
  q.productId = gift_json::str(giftIntentMember(object, "product_id"));
  q.currency = gift_json::str(giftIntentMember(object, "currency"));
  q.region = gift_json::str(giftIntentMember(object, "region"));
  q.priceBasis = gift_json::str(giftIntentMember(object, "price_basis"));
  q.termMonths = gift_json::integer(giftIntentMember(object, "term_months"));
  const nlohmann::json* micros = giftIntentMember(object, "amount_micros");
  const auto observed = giftIntentZonedTime(giftIntentMember(object, "observed_at"));
  const auto expires = giftIntentZonedTime(giftIntentMember(object, "expires_at"));
  const nlohmann::json* digest = giftIntentMember(object, "source_sha256");
  // The order matters: pointers and optionals are tested before they are dereferenced. The empty
  // product id is refused on its own because an unknown term also yields an empty id, and the two
  // would compare equal. A quote may last 900 seconds at most: 10:00:00 to 10:15:00 passes, one
  // second more does not.
  if (!giftIntentIsInteger(giftIntentMember(object, "version"), 2) ||
      !giftIntentIsInteger(giftIntentMember(object, "quantity"), 1) ||
      q.priceBasis != "PLAY_OFFER_LISTING" || q.productId.empty() ||
      q.productId != giftOneTimeProduct(q.termMonths) || micros == nullptr ||
      !micros->is_number_integer() || micros->get<int64_t>() <= 0 ||
      !isUpperLetters(q.currency, 3) || !isUpperLetters(q.region, 2) || digest == nullptr ||
      !digest->is_string() || !isLowerHex(digest->get<std::string>(), 64) || !observed ||
      !expires || *expires <= *observed ||
      saturatingSince(*expires, *observed) > std::chrono::seconds(900)) {
    giftIntentInvalid(kInvalid);
  }
  q.amountMicros = micros->get<int64_t>();
  q.observedAt = *observed;
  q.expiresAt = *expires;
  return q;
}

bool GiftGoogleQuote::admits(const StoreOffer& offer, const std::string& inRegion,
                             GiftTime now) const {
  const StoreProductDetails& product = offer.product;
  if (!product.googlePlay() || priceBasis != "PLAY_OFFER_LISTING") return false;
  // The start of the window is included and its end is not, so a quote is already refused at the
  // very moment it expires.
  if (now < observedAt || now >= expiresAt || inRegion != region) return false;
  if (product.id != productId || product.offerIndex.has_value() || offer.trial) return false;
  // The store price is a floating-point number, and scaling it can land just beside the whole
  // value. Rounding turns 4.99 into 4990000 micros, which can then be compared exactly.
  const auto offerMicros = static_cast<int64_t>(std::llround(product.rawPrice * 1000000.0));
  return product.currencyCode == currency && offerMicros == amountMicros;
}

GiftGoogleIntent GiftGoogleIntent::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) giftIntentInvalid("Invalid gift intent");
  const nlohmann::json* quote = giftIntentMember(object, "quote");
  if (quote == nullptr || !quote->is_object()) giftIntentInvalid("Missing Google gift quote");
  GiftGoogleIntent i;
  // Parsed before the ids, so a bad quote is reported with its own message even when the ids are
  // wrong too.
  i.quote = GiftGoogleQuote::fromJson(*quote);
  // The ids are read and checked as an Apple intent's.
  static_cast<GiftIntentIds&>(i) = GiftAppleIntent::fromJson(object);
  // The intent and its quote must name the same product; otherwise the price checked would belong
  // to another purchase.
  if (!isGiftStoreProduct(i.productId) || i.productId != i.quote.productId)
    giftIntentInvalid("Invalid gift intent");
  return i;
}

GiftGoogleSubscriptionIntent GiftGoogleSubscriptionIntent::fromJson(const nlohmann::json& object) {
  constexpr const char* kInvalid = "Invalid gift subscription intent";
  if (!object.is_object()) giftIntentInvalid(kInvalid);
  GiftGoogleSubscriptionIntent i;
  giftIntentReadIds(i, object);
  i.basePlanId = gift_json::str(giftIntentMember(object, "base_plan_id"));
  const nlohmann::json* service = giftIntentMember(object, "service_id");
  if (!giftIntentIdsValid(i, object) || !isGiftSubscriptionStoreProduct(i.productId) ||
      i.basePlanId.empty() || (service != nullptr && !giftIntentNoService(service))) {
    giftIntentInvalid(kInvalid);
  }
  return i;
}

std::string GiftStoreDrafts::owner(const AccountRequestScope& scope) {
  // Without an owner the draft is tied to the account revision, so a changed revision looks under
  // another key and does not find the earlier draft.
  if (!scope.owner().empty()) return scope.owner();
  return "opaque-session:" + std::to_string(scope.expectedAccountRevision());
}

std::string GiftStoreDrafts::key(const char* prefix, const AccountRequestScope& scope) {
  // Hashing keeps the owner out of the preference name and gives it a fixed length of 64 hex
  // digits; the prefix keeps the drafts of different stores apart.
  return std::string(prefix) + sha256Hex(owner(scope));
}

std::string GiftStoreDrafts::payload(const GiftStorePurchase& p) {
  // Entries are positional, and a change of order or format alters the digest, so stored keys
  // would no longer be reused. Trimming makes " Ann " and "Ann" the same purchase. Three months
  // without delivery gives [3,"Ann","Hi","Bo","en","jelly",null,null].
  nlohmann::json out = nlohmann::json::array();
  out.push_back(p.termMonths);
  out.push_back(trimText(p.recipientName));
  out.push_back(trimText(p.message));
  out.push_back(trimText(p.senderName));
  out.push_back(p.lang.empty() ? "en" : p.lang);
  out.push_back(p.design);
  // Without delivery both places hold null, so a leftover address or send time does not change the
  // digest.
  out.push_back(p.delivery ? nlohmann::json(trimText(p.email)) : nlohmann::json());
  out.push_back(p.delivery && p.sendAt ? nlohmann::json(isoUtc(*p.sendAt)) : nlohmann::json());
  // Options are appended only when set, which leaves the payload of a purchase without them at
  // eight entries.
  if (p.delivery && p.copyToMe) out.push_back("copy_to_me");
  if (p.subscription) out.push_back("subscription");
  if (p.promo) out.push_back("promo:" + *p.promo);
  return out.dump();
}

Task<void> GiftStoreDrafts::drop(std::string draftKey) {
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (prefs == nullptr) co_return;
    auto removing = prefs->remove(std::move(draftKey));
    (void)co_await removing;
  } catch (const std::exception&) {
  }
}

Task<std::optional<std::string>> GiftStoreDrafts::idempotencyKey(
    Prefs& prefs, std::string draftKey, std::string payload, std::function<std::string()> makeKey) {
  const std::string digest = sha256Hex(payload);
  std::optional<std::string> key;
  // A draft that is absent, is not an object or carries another digest falls through to a new key.
  // A reused key is written back as well.
  if (const auto stored = prefs.getString(draftKey)) {
    const nlohmann::json draft = parseJsonBounded(*stored);
    if (draft.is_object()) {
      const nlohmann::json* sameDigest = jsonMember(draft, "payload");
      const nlohmann::json* storedKey = jsonMember(draft, "key");
      if (sameDigest && *sameDigest == digest && storedKey && storedKey->is_string())
        key = storedKey->get<std::string>();
    }
  }
  if (!key) key = makeKey ? makeKey() : uuidV4();
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["payload"] = digest;
  value["key"] = *key;
  bool written = false;
  try {
    auto writing = prefs.setString(draftKey, value.dump());
    written = co_await writing;
  } catch (...) {
    // A cancellation must go on to the caller instead of being reported as a failed write; other
    // errors end as no key.
    rethrowIfCancelled();
    written = false;
  }
  // A key that was not stored could not be found by a retry, which would then send a different one
  // for the same purchase, so none is handed out.
  if (!written) co_return std::nullopt;
  co_return key;
}

}  // namespace quelvo
