/*
 * Builds the requests of the gift service and turns their answers into typed results. Methods put
 * a path and, where needed, a JSON body together and hand them to giftApiCall, which sends through
 * _call and parses with T::fromJson; list and quotePromo use _call themselves because they read
 * the answer differently, and markShared returns it unparsed. Bodies are ordered_json, so keys go
 * out in the order they are set. Ids go into paths as numbers, codes go through _segment.
 */
#include "features/gift/gift_api.h"

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "services/my_api/gift_request_api.h"
#include "services/my_api/promo_api.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

template <class T>
std::function<T(const nlohmann::json&)> giftApiParser() {
  return [](const nlohmann::json& data) { return T::fromJson(data); };
}

// An integer when the text is all decimal digits, else the text.
nlohmann::ordered_json giftApiIdValue(const std::string& text) {
  // The 18-digit cap keeps std::stoll in range, since a 64-bit integer can hold every 18-digit
  // number but not every 19-digit one. "42" becomes 42 and "007" becomes 7, while "" and "a7" stay
  // text.
  const bool digits = !text.empty() && text.size() <= 18 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) return std::stoll(text);
  return text;
}

// A request as GiftApi::_call makes it, its answer parsed as T.
template <class T>
Task<DataOrFailure<T>> giftApiCall(std::string method, std::string path,
                                   std::optional<AccountRequestScope> scope = std::nullopt,
                                   bool auth = true,
                                   std::optional<nlohmann::ordered_json> body = std::nullopt,
                                   GiftGuard isCurrent = {}) {
  // The parameters are taken by value and so live in the coroutine, which lets plain functions
  // such as create return this task after their own locals are gone.
  auto call = GiftApi::_call(std::move(method), std::move(path), std::move(scope), auth,
                             std::move(body), std::move(isCurrent));
  const auto result = co_await call;
  co_return GiftApi::_map<T>(result, giftApiParser<T>());
}

}  // namespace

Task<DataOrFailure<nlohmann::json>> GiftApi::_call(std::string method, std::string path,
                                                   std::optional<AccountRequestScope> scope,
                                                   bool auth,
                                                   std::optional<nlohmann::ordered_json> body,
                                                   GiftGuard isCurrent) {
  return GiftRequestApi::giftRequest(std::move(method), std::move(path), std::move(scope), auth,
                                     std::move(body), std::move(isCurrent));
}

// Encoded so that a slash or question mark inside a code cannot change the path.
std::string GiftApi::_segment(const std::string& value) { return encodeUriComponent(value); }

// email is present even when unset, as an empty string; send_at and copy_to_me appear only when
// asked for. scheduleDelivery writes its own body, with both keys in every case.
nlohmann::ordered_json GiftApi::_deliveryBody(const GiftDeliveryRequest& delivery) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["email"] = delivery.email.value_or("");
  if (delivery.sendAt) out["send_at"] = isoUtc(*delivery.sendAt);
  if (delivery.copyToMe) out["copy_to_me"] = true;
  return out;
}

Task<DataOrFailure<GiftCatalog>> GiftApi::catalog() {
  return giftApiCall<GiftCatalog>("GET", "/gifts/catalog", std::nullopt, false);
}

Task<DataOrFailure<std::vector<Gift>>> GiftApi::list() {
  auto call = _call("GET", "/gifts");
  const auto result = co_await call;
  co_return _map<std::vector<Gift>>(result, [](const nlohmann::json& data) {
    std::vector<Gift> gifts;
    const nlohmann::json* list = jsonMember(data, "gifts");
    // A missing or null list gives an empty result, but another type throws, so that a malformed
    // answer is not taken for an account without gifts.
    if (list == nullptr || list->is_null()) return gifts;
    if (!list->is_array()) throw std::runtime_error("gifts is not a list");
    for (const auto& item : *list) {
      // Entries that are not objects are dropped one by one, so such an entry does not lose the
      // rest: of two objects and a string, two gifts remain.
      if (item.is_object()) gifts.push_back(Gift::fromJson(item));
    }
    return gifts;
  });
}

Task<DataOrFailure<Gift>> GiftApi::get(int64_t id) {
  return giftApiCall<Gift>("GET", "/gifts/" + std::to_string(id));
}

namespace {

// What the card says, the same keys in the same order for a purchase and for a store intent.
template <class Args>
void giftApiCardFace(nlohmann::ordered_json& body, const Args& args) {
  body["recipient_name"] = args.recipientName;
  body["message"] = args.message;
  body["sender_name"] = args.senderName;
  body["lang"] = args.lang;
  body["design"] = args.design;
}

}  // namespace

Task<DataOrFailure<GiftCreated>> GiftApi::create(GiftCreateArgs args) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // The key is left out for any other billing; the same goes for a promo code or quote that is
  // empty after giftPromoCode or trimText, and for a delivery without an email.
  if (args.billing == GiftBilling::subscription) body["billing"] = "subscription";
  body["term_months"] = args.termMonths;
  body["payment_method"] = args.paymentMethod;
  giftApiCardFace(body, args);
  if (const std::string code = giftPromoCode(args.promoCode); !code.empty())
    body["promo_code"] = code;
  if (const std::string quote = trimText(args.promoQuoteId); !quote.empty())
    body["promo_quote_id"] = quote;
  if (args.delivery.email && !args.delivery.email->empty())
    body["delivery"] = _deliveryBody(args.delivery);
  return giftApiCall<GiftCreated>("POST", "/gifts", std::nullopt, true, std::move(body));
}

Task<DataOrFailure<PromoQuote>> GiftApi::quotePromo(GiftQuoteArgs args) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["term_months"] = args.termMonths;
  // Sent as text, so 12 goes out as "12"; zero or less leaves the key out.
  if (args.pricingId > 0) body["pricing_id"] = std::to_string(args.pricingId);
  body["payment_method"] = args.paymentMethod;
  if (args.billing == GiftBilling::subscription) body["billing"] = "subscription";
  body["promo_code"] = giftPromoCode(args.promoCode);
  auto call = _call("POST", "/gifts/quote", std::nullopt, true, std::move(body), args.isCurrent);
  const auto result = co_await call;
  if (!result.isSuccess()) {
    const std::optional<std::string>& code = result.code();
    // Only a code that promoFailure maps to itself is taken as a promo error and doubles as the
    // translation key; other failures are passed on through as.
    if (code && PromoApi::promoFailure(nlohmann::json{{"error_code", *code}}).key == *code) {
      co_return DataOrFailure<PromoQuote>::expected(UserText::translated(*code), code,
                                                    result.details());
    }
    co_return result.as<PromoQuote>();
  }
  try {
    // A success without data is read as an empty object, so whether it makes a quote is left to
    // PromoQuote::fromJson.
    const nlohmann::json& data = result.value().value_or(nlohmann::json::object());
    co_return DataOrFailure<PromoQuote>::data(
        PromoQuote::fromJson(RecordJson::parse(data.dump()), args.cartKey));
  } catch (const std::exception&) {
    // An answer that can't be parsed becomes an expected failure with the key promo_unavailable,
    // so the caller gets a result and not an exception.
    co_return DataOrFailure<PromoQuote>::expected(UserText::translated("promo_unavailable"),
                                                  "promo_unavailable");
  }
}

Task<DataOrFailure<GiftCreated>> GiftApi::resumeGateway(int64_t id) {
  return giftApiCall<GiftCreated>("POST", "/gifts/" + std::to_string(id) + "/pay");
}

Task<DataOrFailure<Gift>> GiftApi::scheduleDelivery(int64_t id, bool copyToMe, std::string email,
                                                    std::string lang,
                                                    std::optional<GiftTime> sendAt) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["email"] = email;
  // An unset time is written as an explicit null, unlike in _deliveryBody, where the key is
  // absent.
  body["send_at"] = sendAt ? nlohmann::ordered_json(isoUtc(*sendAt)) : nlohmann::ordered_json();
  body["lang"] = lang;
  body["copy_to_me"] = copyToMe;
  return giftApiCall<Gift>("PUT", "/gifts/" + std::to_string(id) + "/delivery", std::nullopt, true,
                           std::move(body));
}

Task<DataOrFailure<Gift>> GiftApi::cancelDelivery(int64_t id) {
  return giftApiCall<Gift>("DELETE", "/gifts/" + std::to_string(id) + "/delivery");
}

Task<DataOrFailure<Gift>> GiftApi::requestRefund(int64_t id) {
  return giftApiCall<Gift>("POST", "/gifts/" + std::to_string(id) + "/refund-request");
}

Task<DataOrFailure<nlohmann::json>> GiftApi::markShared(int64_t id, std::string channel) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["channel"] = channel;
  return _call("POST", "/gifts/" + std::to_string(id) + "/shared", std::nullopt, true,
               std::move(body));
}

Task<DataOrFailure<Gift>> GiftApi::cancel(int64_t id) {
  return giftApiCall<Gift>("DELETE", "/gifts/" + std::to_string(id));
}

Task<DataOrFailure<Gift>> GiftApi::cancelRecurring(int64_t id) {
  return giftApiCall<Gift>("POST", "/gifts/" + std::to_string(id) + "/recurring/cancel");
}

Task<DataOrFailure<GiftCard>> GiftApi::redeemPreview(std::string code) {
  return giftApiCall<GiftCard>("GET", "/gifts/redeem/" + _segment(code));
}

Task<DataOrFailure<GiftCard>> GiftApi::card(std::string code) {
  return giftApiCall<GiftCard>("GET", "/gifts/card/" + _segment(code), std::nullopt, false);
}

Task<DataOrFailure<GiftRedeemed>> GiftApi::redeem(std::string cityId, std::string code,
                                                  std::string groupId) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["code"] = code;
  // group_id is sent even for an empty groupId, then as empty text, while an empty cityId leaves
  // its key out.
  body["group_id"] = giftApiIdValue(groupId);
  if (!cityId.empty()) body["city_id"] = giftApiIdValue(cityId);
  return giftApiCall<GiftRedeemed>("POST", "/gifts/redeem", std::nullopt, true, std::move(body));
}

namespace {

// The card keys every intent body ends with.
void giftApiIntentCard(nlohmann::ordered_json& body, const GiftIntentArgs& args) {
  // The key comes from the caller and none is made here, so a repeat of the same intent has to
  // bring the same one.
  body["idempotency_key"] = args.idempotencyKey;
  giftApiCardFace(body, args);
  if (args.delivery.email && !args.delivery.email->empty())
    body["delivery"] = GiftApi::_deliveryBody(args.delivery);
}

}  // namespace

Task<DataOrFailure<GiftAppleIntent>> GiftApi::createAppleIntent(GiftIntentArgs args) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (args.billing == GiftBilling::subscription) body["billing"] = "subscription";
  // A promo code is sent even without a store offer, with store_offer_id then empty;
  // createGoogleSubscriptionIntent asks for both and otherwise sends neither.
  if (args.promoCode) {
    body["promo_code"] = *args.promoCode;
    body["store_offer_id"] = args.storeOfferId.value_or("");
  }
  body["term_months"] = args.termMonths;
  giftApiIntentCard(body, args);
  return giftApiCall<GiftAppleIntent>("POST", "/gifts/apple/intent", args.scope, true,
                                      std::move(body), args.isCurrent);
}

// Billing, promo code and store offer in args are not read here, and store_region goes out even
// when empty.
Task<DataOrFailure<GiftGoogleIntent>> GiftApi::createGoogleIntent(GiftIntentArgs args) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["term_months"] = args.termMonths;
  body["store_region"] = args.storeRegion;
  giftApiIntentCard(body, args);
  return giftApiCall<GiftGoogleIntent>("POST", "/gifts/googleplay/intent", args.scope, true,
                                       std::move(body), args.isCurrent);
}

Task<DataOrFailure<GiftGoogleSubscriptionIntent>> GiftApi::createGoogleSubscriptionIntent(
    GiftIntentArgs args) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // The path is the same as in createGoogleIntent, so this key is what tells the two apart; it is
  // set whatever args.billing holds.
  body["billing"] = "subscription";
  if (args.promoCode && args.storeOfferId) {
    body["promo_code"] = *args.promoCode;
    body["store_offer_id"] = *args.storeOfferId;
  }
  body["term_months"] = args.termMonths;
  if (!args.storeRegion.empty()) body["store_region"] = args.storeRegion;
  giftApiIntentCard(body, args);
  return giftApiCall<GiftGoogleSubscriptionIntent>("POST", "/gifts/googleplay/intent", args.scope,
                                                   true, std::move(body), args.isCurrent);
}

}  // namespace quelvo
