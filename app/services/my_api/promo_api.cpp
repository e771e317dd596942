// PromoApi: the promo code calls: quotes for a cart, offers, store plans and store offers, and the
// reading of promo refusals.
#include "services/my_api/promo_api.h"

#include <array>
#include <string_view>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/call_support.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

constexpr Logger kPromoCallsLog("API");

// Pairs a refusal code with the answer promoRefusalIsFinal gives for it.
struct PromoCode {
  std::string_view code;
  bool final;
};

// The codes double as translation keys, since promoFailure passes a listed code directly to
// UserText::translated; a new entry needs its text. The count in the type has to match: too many
// entries do not compile, and too few leave blank ones that an empty code would match.
constexpr std::array<PromoCode, 24> kPromoCodes = {{
    {"promo_store_shared_unsupported", true},
    {"promo_not_found", true},
    {"promo_first_purchase_only", true},
    {"promo_returning_requires_purchase", true},
    {"promo_returning_wait", true},
    {"promo_personal_only", true},
    {"promo_not_started", true},
    {"promo_expired", true},
    {"promo_app_update_required", true},
    {"promo_activation_pending", false},
    {"promo_relay_unavailable", false},
    {"promo_inactive", true},
    {"promo_account_ineligible", true},
    {"promo_tariff_ineligible", true},
    {"promo_limit_reached", true},
    {"promo_already_used", true},
    {"promo_checkout_pending", true},
    {"promo_order_closed", true},
    {"promo_quote_expired", false},
    {"promo_terms_changed", false},
    {"promo_price_changed", false},
    {"promo_cart_changed", false},
    {"promo_cart_unsupported", true},
    {"promo_method_unsupported", true},
}};

// Exact, case-sensitive search. The pointer refers to the static table and stays valid for the
// life of the program.
const PromoCode* findCode(std::string_view code) {
  for (const auto& c : kPromoCodes) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

// Serves both as translation key and as failure code. It is not in the table, so
// promoRefusalIsFinal answers false for it.
constexpr const char* kUnavailable = "promo_unavailable";

UserText unavailable() { return UserText::translated(kUnavailable); }

// The general refusal for cases where no more specific code is available; callers without an
// underlying error leave the cause empty.
template <class T>
DataOrFailure<T> promoUnavailable(FailureCause cause = {}) {
  return DataOrFailure<T>::failure(unavailable(), std::move(cause), std::string(kUnavailable));
}

// Accepts a null pointer, so a jsonMember result can be passed in directly. Values that are not
// strings, and strings that are blank after trimming, give nothing.
std::optional<std::string> nonBlankText(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = trimAscii(value->get<std::string>(), kLineBlanks);
  if (text.empty()) return std::nullopt;
  return text;
}

// The first present of "code", "error_code" and "error" of one object.
std::optional<std::string> codeOf(const nlohmann::json& object) {
  for (const char* key : {"code", "error_code", "error"}) {
    const nlohmann::json* value = jsonMember(object, key);
    // The first key with a non-null value decides, even if that value is unusable: with "code" set
    // to 5 and "error" set to "x" the answer is nothing, not "x".
    if (value != nullptr && !value->is_null()) return nonBlankText(value);
  }
  return std::nullopt;
}

// A whole number written as decimal text, or nothing.
std::optional<int64_t> decimalId(const std::string& text) {
  return jsonInteger(nlohmann::json(text));
}

Options bearerOptions() {
  Options options;
  // The token is read on each call, so a request repeated after a refresh picks up the current
  // one. Without a token the header is still sent, with nothing after "Bearer ".
  options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
  return options;
}

// Copies the objects out, so the list does not depend on the response it came from. Null or a
// value that is not an array gives an empty list, and other items are skipped.
JsonObjects objectsOf(const nlohmann::json* list) {
  JsonObjects out;
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& item : *list) {
    if (item.is_object()) out.push_back(item);
  }
  return out;
}

DataOrFailure<PromoQuote> quoteRefused(const nlohmann::json& body, FailureCause cause) {
  std::any details;
  // The details stay an empty std::any when the body holds no promo block.
  if (auto block = PromoBlock::tryParse(RecordJson(body))) details = *block;
  return DataOrFailure<PromoQuote>::failure(PromoApi::promoFailure(body), std::move(cause),
                                            PromoApi::promoFailureCode(body), std::move(details));
}

}  // namespace

// Only codes in the table become text, so an unknown code from the server is not used as a
// translation key. With "error_code" set to "promo_new" the user sees the general text, while
// promoFailureCode still returns "promo_new".
UserText PromoApi::promoFailure(const nlohmann::json& body) {
  const nlohmann::json* code = jsonMember(body, "error_code");
  if (code != nullptr && code->is_string() && findCode(code->get<std::string>()) != nullptr) {
    return UserText::translated(code->get<std::string>());
  }
  return unavailable();
}

// Does not consult the table: a non-empty code is passed on as received, and only a missing or
// empty one becomes "promo_unavailable".
std::string PromoApi::promoFailureCode(const nlohmann::json& body) {
  if (auto code = commerce::memberText(body, "error_code"); code && !code->empty()) return *code;
  return kUnavailable;
}

// Unknown and missing codes count as not final, so a code the table lacks does not close the
// matter: "promo_expired" gives true, "promo_price_changed" gives false.
bool PromoApi::promoRefusalIsFinal(const std::optional<std::string>& code) {
  if (!code) return false;
  const PromoCode* known = findCode(*code);
  return known != nullptr && known->final;
}

std::optional<std::string> PromoApi::_extractErrorCode(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  // The top level goes first; "data" is searched only when the outer object yields no usable code.
  if (auto code = codeOf(body)) return code;
  const nlohmann::json* data = jsonMember(body, "data");
  if (data != nullptr && data->is_object()) return codeOf(*data);
  return std::nullopt;
}

// Asks for a price quote and sorts the outcome in a fixed order: a parsed quote, then superseded,
// then a refusal read from an HTTP error body, then the general refusal. cartKey is not sent; it
// goes to PromoQuote::fromJson with the reply.
Task<DataOrFailure<PromoQuote>> PromoApi::quotePromo(AccountRequestScope scope, std::string cartKey,
                                                     std::string promoCode, OwnerTest isCurrent,
                                                     std::string paymentMethod,
                                                     std::string pricingId, PromoQuoteArgs args) {
  using Result = DataOrFailure<PromoQuote>;
  nlohmann::ordered_json body;
  body["promo_code"] = promoCode;
  body["purchase_intent"] = "paid";
  // Only "shared" is named to the server; another tier, like no tier, leaves the member out.
  if (args.vpnTier && *args.vpnTier == "shared") body["vpn_tier"] = "shared";
  body["subscribe"] = args.subscribe;
  body["quantity"] = args.quantity;
  if (args.promoMode) body["promo_mode"] = *args.promoMode;
  if (args.promoServiceId) body["promo_service_id"] = *args.promoServiceId;
  body["pricing_id"] = pricingId;
  body["payment_method"] = paymentMethod;
  // An empty group or city id is treated as not given, so no blank id reaches the server.
  if (args.groupId && !args.groupId->empty()) body["group_id"] = *args.groupId;
  if (args.cityId && !args.cityId->empty()) body["city_id"] = *args.cityId;

  std::optional<Result> result;
  std::exception_ptr error;
  try {
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/orders/quote", scope,
                                             commerce::postJson(body, isCurrent));
    const HttpResponse response = co_await sent;
    // When the owner changed during the wait, neither result nor error is set, and the check after
    // the try block gives the superseded answer.
    if (commerce::stillCurrent(scope, isCurrent)) {
      const nlohmann::json* data = commerce::dataObject(response);
      // Caught by the handler just below, so a reply without "data" shares the path of an
      // unreadable quote and ends as "promo_unavailable".
      if (data == nullptr) throw std::runtime_error("promo quote without data");
      result.emplace(Result::data(PromoQuote::fromJson(RecordJson(*data), cartKey)));
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (result) co_return std::move(*result);
  if (!commerce::stillCurrent(scope, isCurrent)) {
    co_return commerce::superseded<PromoQuote>();
  }
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientError& e) {
    co_return quoteRefused(commerce::errorBody(e), e);
  } catch (const AccountRefreshFailed& e) {
    // A failed refresh still holds the HTTP error that led to it, and that body is read like any
    // other refusal.
    co_return quoteRefused(commerce::errorBody(e.error), e.error);
  } catch (...) {
    // Lets cancellation through before the failure is logged as an unreadable answer.
    rethrowIfCancelled();
    kPromoCallsLog.debug("promo quote answer unreadable");
  }
  co_return promoUnavailable<PromoQuote>(failureCauseOf(error));
}

// An empty list may mean no offers, a failed request or a change of owner; callers cannot tell
// these apart. Only cancellation is thrown.
Task<JsonObjects> PromoApi::promoOffers(AccountRequestScope scope, OwnerTest isCurrent,
                                        std::string paymentMethod, std::string pricingId,
                                        int64_t quantity, bool subscribe) {
  if (!commerce::stillCurrent(scope, isCurrent)) co_return JsonObjects{};
  nlohmann::ordered_json body;
  body["pricing_id"] = pricingId;
  body["payment_method"] = paymentMethod;
  body["subscribe"] = subscribe;
  body["quantity"] = quantity;
  try {
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/promocodes/offers", scope,
                                             commerce::postJson(body, isCurrent));
    const HttpResponse response = co_await sent;
    // Offers that arrive after the owner changed are dropped, not returned to the new one.
    if (!commerce::stillCurrent(scope, isCurrent)) co_return JsonObjects{};
    co_return objectsOf(jsonMember(response.data(), "data"));
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return JsonObjects{};
}

// Takes no account scope, so nothing here notices a change of account, and a 401 is not retried.
Task<DataOrFailure<JsonObjects>> PromoApi::promoPlans(std::string code, std::string platform,
                                                      std::string pricingId) {
  using Result = DataOrFailure<JsonObjects>;
  // An id that is not a whole number ends the call before anything is sent. The number itself goes
  // into the body, whereas quotePromo sends the id as text.
  const auto pricing = decimalId(pricingId);
  if (!pricing) co_return promoUnavailable<JsonObjects>();
  nlohmann::ordered_json body;
  body["code"] = code;
  body["pricing_id"] = *pricing;
  body["platform"] = platform;
  body["method"] = "";
  std::exception_ptr error;
  try {
    auto sent = MyAPI::_client().post(MyAPI::currentBase() + "/promocodes/plans",
                                      commerce::orderedBody(body), bearerOptions());
    const HttpResponse response = co_await sent;
    const nlohmann::json* data = jsonMember(response.data(), "data");
    // A reply without a "data" array is not an exception: it falls through with error still null
    // and ends as the general refusal. An empty array is a success with no plans.
    if (data != nullptr && data->is_array()) co_return Result::data(objectsOf(data));
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (const HttpClientError* e = asHttpClientError(error)) {
    // Carries text and cause but no code, unlike the failure storePromo returns.
    co_return Result::failure(promoFailure(commerce::errorBody(*e)), *e);
  }
  co_return promoUnavailable<JsonObjects>(failureCauseOf(error));
}

// Posts once and, after a 401, refreshes the token and calls itself with retry set to false. That
// limits a call to two posts and one refresh: a second 401 is returned as a failure.
Task<DataOrFailure<nlohmann::json>> PromoApi::storePromo(
    std::string code, std::string environment, std::string platform, std::string pricingId,
    std::string productId, std::optional<std::string> promoMode, bool retry) {
  using Result = DataOrFailure<nlohmann::json>;
  const auto pricing = decimalId(pricingId);
  if (!pricing) co_return promoUnavailable<nlohmann::json>();
  nlohmann::ordered_json body;
  body["code"] = code;
  body["product_id"] = productId;
  body["pricing_id"] = *pricing;
  body["platform"] = platform;
  body["environment"] = environment;
  if (promoMode) body["promo_mode"] = *promoMode;
  std::exception_ptr error;
  try {
    auto sent = MyAPI::_client().post(MyAPI::currentBase() + "/promocodes/store-offer",
                                      commerce::orderedBody(body), bearerOptions());
    const HttpResponse response = co_await sent;
    const nlohmann::json* data = jsonMember(response.data(), "data");
    if (data != nullptr && data->is_object()) co_return Result::data(*data);
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  // e refers to the exception held by error, so error must stay untouched while e is in use,
  // including across the refresh below. It is null when the reply simply had no "data" object.
  const HttpClientError* e = asHttpClientError(error);
  if (e != nullptr && e->status() == 401 && retry) {
    Task<RefreshOutcome> refreshing = call_support::refreshOnce();
    const RefreshOutcome refreshed = co_await refreshing;
    // If the refresh fails, control goes on to the failure below, which reports the original 401.
    if (refreshed.success) {
      auto again = storePromo(code, environment, platform, pricingId, productId, promoMode, false);
      co_return co_await again;
    }
  }
  if (e != nullptr) {
    const nlohmann::json errorReply = commerce::errorBody(*e);
    // The code is passed on as found, without the "promo_unavailable" fallback that
    // promoFailureCode would add.
    co_return Result::failure(promoFailure(errorReply), *e,
                              commerce::memberText(errorReply, "error_code"));
  }
  // Covers replies without a "data" object as well as errors that did not come from HTTP.
  co_return promoUnavailable<nlohmann::json>(failureCauseOf(error));
}

}  // namespace quelvo
