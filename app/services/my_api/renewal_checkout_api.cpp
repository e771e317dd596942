// RenewalCheckoutApi: the renewal checkouts: a one-time renewal, automatic renewal through a web
// gateway or the app store, and the shared store quote. The store requests keep their wire form
// although the store route is inactive on this desktop.
#include "services/my_api/renewal_checkout_api.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/gateway_refusals.h"
#include "models/place_text.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/promo_api.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

// Builds the renewal, subscription and store quote requests, sends them through
// commerce::sendCaller and reads the replies into orders, a store account token or a quote. Each
// coroutine asks commerce::stillCurrent before it sends and again before it maps an error, so a
// changed account is reported as superseded. The two web checkouts share orderFrom for replies and
// renewalFailure for errors, each with its own reader of HTTP errors. Both readers rely on the
// public isRenewalChangedConflict to spot renewal options that changed meanwhile.
constexpr Logger kRenewalCheckoutCallsLog("API");
constexpr auto kRenewReceiveTimeout = std::chrono::seconds(45);
constexpr const char* kRenewalChanged = "renewal_changed";
constexpr const char* kStoreQuoteUnavailable = "store_quote_unavailable";

using OrderResult = DataOrFailure<OrderResponse>;

// The text speaks of a changed offer while the code says the account was superseded, so a caller
// that must tell the two apart has to look at the code.
DataOrFailure<SharedStoreQuote> quoteSuperseded() {
  return DataOrFailure<SharedStoreQuote>::expected(UserText::translated("store_offer_changed"),
                                                   std::string(kAccountSuperseded));
}

bool isHttps(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());
  return scheme != nullptr && std::string_view(scheme) == "https";
}

// A success envelope with an order that is paid or has an https payment link.
OrderResult orderFrom(const HttpResponse& response, const char* failureKey) {
  const nlohmann::json* data = commerce::dataObject(response);
  if (saysSuccess(response.data()) && data != nullptr) {
    try {
      OrderResponse order = OrderResponse::fromJson(RecordJson(*data));
      if (order.paid || (order.paymentUrl && isHttps(*order.paymentUrl))) {
        kRenewalCheckoutCallsLog.debug("renewal order: invoice {}", order.invoiceId);
        return OrderResult::data(std::move(order));
      }
    } catch (const std::exception& e) {
      // An order that cannot be parsed is logged and falls through to the same failure as one
      // without a usable link.
      kRenewalCheckoutCallsLog.debug("renewal order unreadable: {}", e.what());
    }
  }
  return OrderResult::failure(UserText::translated(failureKey), response);
}

OrderResult conflict(const HttpClientError& e) {
  return OrderResult::failure(UserText::translated("renewal_options_refreshed"), e,
                              std::string(kRenewalChanged));
}

// A renewal call's failure: a failed refresh keeps its own text, `readHttp` may answer an HTTP
// error, and anything else says `fallbackKey`.
template <class ReadHttp>
OrderResult renewalFailure(const std::exception_ptr& error, const char* fallbackKey,
                           ReadHttp readHttp) {
  // Rethrowing needs a non-null error; the callers get here only when the send left no response.
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    return OrderResult::failure(e.message ? *e.message : UserText::translated(fallbackKey),
                                e.error);
  } catch (const HttpClientError& e) {
    // A reader that returns nullopt declines the error: control leaves the try block and reaches
    // the same fallback as an unknown exception.
    if (std::optional<OrderResult> answer = readHttp(e)) return std::move(*answer);
  } catch (...) {
  }
  return OrderResult::failure(UserText::translated(fallbackKey), failureCauseOf(error));
}

// The tests run from the most specific to the least: changed options, then a gateway refusal, then
// an unknown outcome. What none of them claims gets "renewal_payment_error" from renewalFailure.
OrderResult renewFailure(const std::exception_ptr& error, const std::string& paymentMethod) {
  return renewalFailure(
      error, "renewal_payment_error", [&](const HttpClientError& e) -> std::optional<OrderResult> {
        const nlohmann::json body = commerce::errorBody(e);
        const std::optional<int> status = e.status();
        if (status && RenewalCheckoutApi::isRenewalChangedConflict(*status, body))
          return conflict(e);
        if (status) {
          if (auto gateway = GatewayUnavailable::fromResponse(body, paymentMethod, false)) {
            return OrderResult::failure(UserText::translated("checkout_gateway_unavailable_body"),
                                        e, std::string("gateway_unavailable"), *gateway);
          }
        }
        // Without a status, or with a bare server error, the reply does not tell what became of
        // the payment, so the result says "checkout_processing" and carries the method and a
        // reason: "timeout" for no status, "server_error" otherwise.
        if (!status || CheckoutOutcomeUnknown::isBareServerError(status, body)) {
          return OrderResult::failure(
              UserText::translated("renewal_payment_unknown"), e,
              std::string("checkout_processing"),
              CheckoutOutcomeUnknown{paymentMethod, status ? "server_error" : "timeout"});
        }
        return std::nullopt;
      });
}

// Only the changed-options conflict is singled out; other HTTP errors, with or without a status,
// get the fallback text.
OrderResult subscribeFailure(const std::exception_ptr& error) {
  return renewalFailure(
      error, "renewal_autorenew_error", [](const HttpClientError& e) -> std::optional<OrderResult> {
        if (e.status() &&
            RenewalCheckoutApi::isRenewalChangedConflict(*e.status(), commerce::errorBody(e)))
          return conflict(e);
        return std::nullopt;
      });
}

// Checks the 8-4-4-4-12 layout of hex digits in either case, not the UUID's version or variant.
// The pattern is compiled once, on the first call.
bool isUuid(const std::string& text) {
  static const Regex uuid = *Regex::compile(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return uuid.matches(text);
}

// A signed transaction of 1 to 24,576 characters of valid UTF-8.
bool acceptableTransaction(const std::optional<std::string>& transaction) {
  if (!transaction || transaction->empty()) return false;
  // Must come before the count, because g_utf8_strlen expects valid UTF-8. With an explicit
  // length, an embedded NUL also fails here.
  if (!g_utf8_validate(transaction->data(), static_cast<gssize>(transaction->size()), nullptr))
    return false;
  // Counts characters, not bytes: 24,576 two-byte characters take 49,152 bytes and still pass.
  return g_utf8_strlen(transaction->data(), static_cast<gssize>(transaction->size())) <=
         static_cast<glong>(kAppTransactionMaxChars);
}

// An absent text becomes "", which equals none of the codes and contains none of the phrases it is
// compared with; " Renewal_Changed " becomes "renewal_changed".
std::string normalisedCode(const std::optional<std::string>& text) {
  if (!text) return {};
  return lowerAscii(place_text::trimmed(*text));
}

Task<OrderResult> renew(std::string serviceId, std::string paymentMethod, AccountRequestScope scope,
                        OwnerTest isCurrent, std::string pricingId, RenewCheckoutArgs a) {
  if (!commerce::stillCurrent(scope, isCurrent)) co_return commerce::superseded<OrderResponse>();
  nlohmann::ordered_json body;
  body["service_id"] = serviceId;
  body["payment_method"] = paymentMethod;
  // Without a promo quote, referral amount or expected total, the body holds just the service and
  // payment method. With pricingId "p1" and total "9.99" it gains pricing_id and expected_total;
  // if a promo quote is there too, expected_total gives way to the promo fields.
  if (a.promoQuote || a.referralAmount > 0 || a.expectedTotal) body["pricing_id"] = pricingId;
  if (!a.promoQuote && !pricingId.empty() && a.expectedTotal)
    body["expected_total"] = *a.expectedTotal;
  // The three referral fields travel together. An amount of 0, the default, means the balance is
  // not used, and referralTotal is then ignored.
  if (a.referralAmount > 0) {
    body["use_referral_balance"] = true;
    body["expected_referral_amount"] = a.referralAmount;
    body["expected_checkout_total"] = a.referralTotal;
  }
  if (a.promoQuote) {
    body["promo_code"] = a.promoQuote->code;
    body["promo_quote_id"] = a.promoQuote->id;
  }
  CallerRequestArgs args = commerce::postJson(body, isCurrent);
  // Set after postJson, which returns the whole argument object. The other calls here leave the
  // receive timeout as it comes.
  args.receiveTimeout = kRenewReceiveTimeout;
  auto sending =
      commerce::sendCaller(MyAPI::currentBase() + "/orders/renew", scope, std::move(args));
  const commerce::Sent sent = co_await sending;
  // A reply is read before the second account check, so an order that arrived is still handed
  // back; the check decides only how an error is reported.
  if (sent.response) co_return orderFrom(*sent.response, "renewal_load_error");
  if (!commerce::stillCurrent(scope, isCurrent))
    co_return commerce::superseded<OrderResponse>(failureCauseOf(sent.error));
  co_return renewFailure(sent.error, paymentMethod);
}

// Unlike renew(), this puts the service id in the path and sends pricing_id and expected_total
// unconditionally.
Task<OrderResult> subscribe(std::string serviceId, std::string paymentMethod,
                            AccountRequestScope scope, std::string expectedTotal,
                            OwnerTest isCurrent, std::string pricingId) {
  if (!commerce::stillCurrent(scope, isCurrent)) co_return commerce::superseded<OrderResponse>();
  nlohmann::ordered_json body;
  body["payment_method"] = paymentMethod;
  body["pricing_id"] = pricingId;
  body["expected_total"] = expectedTotal;
  auto sending = commerce::sendCaller(commerce::serviceUrl(serviceId, "/subscribe"), scope,
                                      commerce::postJson(body, isCurrent));
  const commerce::Sent sent = co_await sending;
  if (sent.response) co_return orderFrom(*sent.response, "renewal_autorenew_error");
  if (!commerce::stillCurrent(scope, isCurrent))
    co_return commerce::superseded<OrderResponse>(failureCauseOf(sent.error));
  co_return subscribeFailure(sent.error);
}

Task<DataOrFailure<std::string>> subscribeStore(std::string serviceId, std::string storeProductId,
                                                AccountRequestScope scope, OwnerTest isCurrent,
                                                std::optional<std::string> quoteId,
                                                std::optional<std::string> territory) {
  using Result = DataOrFailure<std::string>;
  if (!commerce::stillCurrent(scope, isCurrent)) co_return commerce::superseded<std::string>();
  nlohmann::ordered_json body;
  body["payment_method"] = "applepay";
  body["store_product_id"] = storeProductId;
  if (quoteId) body["quote_id"] = *quoteId;
  if (territory) body["territory"] = *territory;
  auto sending = commerce::sendCaller(commerce::serviceUrl(serviceId, "/subscribe"), scope,
                                      commerce::postJson(body, isCurrent));
  const commerce::Sent sent = co_await sending;
  if (sent.response) {
    const nlohmann::json* data = commerce::dataObject(*sent.response);
    if (saysSuccess(sent.response->data()) && data != nullptr) {
      const auto token = commerce::memberText(*data, "store_account_token");
      // The token is returned only in UUID form; a missing or malformed one makes even a success
      // envelope a failure.
      if (token && isUuid(*token)) co_return Result::data(*token);
    }
    co_return Result::failure(UserText::translated("renewal_autorenew_error"), *sent.response);
  }
  if (!commerce::stillCurrent(scope, isCurrent))
    co_return commerce::superseded<std::string>(failureCauseOf(sent.error));
  if (const HttpClientError* e = asHttpClientError(sent.error)) {
    const nlohmann::json reply = commerce::errorBody(*e);
    const auto code = commerce::memberText(reply, "error_code");
    // One code gets a text of its own, but whatever code the server sent is passed on. If there is
    // none, the comparison is false and the general text is used.
    co_return Result::failure(
        UserText::translated(code == "store_subscription_active" ? "renewal_autorenew_store_active"
                                                                 : "renewal_autorenew_error"),
        *e, code);
  }
  co_return Result::failure(UserText::translated("renewal_autorenew_error"),
                            failureCauseOf(sent.error));
}

Task<DataOrFailure<SharedStoreQuote>> storeQuote(AccountRequestScope scope, OwnerTest isCurrent,
                                                 StoreQuoteRequest r) {
  using Result = DataOrFailure<SharedStoreQuote>;
  // A code of blanks alone counts as no code, while " spring10 " becomes "SPRING10" and turns the
  // request into a POST.
  const std::string promo = upperAscii(place_text::trimmed(r.promoCode.value_or("")));
  if (!commerce::stillCurrent(scope, isCurrent)) co_return quoteSuperseded();
  const bool apple = r.provider == "apple";
  // Checked before anything is sent: an "apple" quote without an acceptable transaction ends here,
  // with no request made.
  if (apple && !acceptableTransaction(r.appTransaction)) {
    co_return Result::failure(UserText::translated("store_activation_pending"), {},
                              std::string("store_environment_unavailable"));
  }
  CallerRequestArgs args;
  args.isCurrent = isCurrent;
  if (!promo.empty()) {
    nlohmann::ordered_json body;
    body["promo_code"] = promo;
    // Replaces the whole of args, so it must stay above the query parameters and the header; set
    // earlier, they would be lost.
    args = commerce::postJson(body, isCurrent);
  }
  args.queryParameters = {{"provider", r.provider},
                          {"territory", r.territory},
                          {"pricing_id", r.pricingId},
                          {"product_id", r.productId}};
  if (r.offerId) args.queryParameters.emplace_back("offer_id", *r.offerId);
  if (r.storePrice && !r.storePrice->empty())
    args.queryParameters.emplace_back("store_price", *r.storePrice);
  // Defaults are left out: a quantity of 1 adds no parameter and 3 adds "quantity" as "3";
  // otherLocations is likewise sent only above 0.
  if (r.quantity > 1) args.queryParameters.emplace_back("quantity", std::to_string(r.quantity));
  if (r.otherLocations > 0)
    args.queryParameters.emplace_back("other_locations", std::to_string(r.otherLocations));
  // The optional can be read without a test because acceptableTransaction has already refused an
  // empty one for this provider.
  if (apple) args.headers.set("X-Apple-App-Transaction", *r.appTransaction);
  auto sending = commerce::sendCaller(MyAPI::currentBase() + "/shared-vpn/store-quotes", scope,
                                      std::move(args));
  const commerce::Sent sent = co_await sending;
  // Unlike the checkouts, this check covers replies as well as errors, so a quote that arrives
  // after an account change is dropped.
  if (!commerce::stillCurrent(scope, isCurrent)) co_return quoteSuperseded();
  if (sent.response) {
    const nlohmann::json* data = commerce::dataObject(*sent.response);
    // The quote may sit in a "data" object or be the body itself. When there is no such object,
    // the whole body is taken, and one that is no object, such as an array, is refused.
    const nlohmann::json& quote = data != nullptr ? *data : sent.response->data();
    if (!quote.is_object()) {
      co_return Result::failure(UserText::translated("store_offer_changed"), *sent.response,
                                std::string(kStoreQuoteUnavailable));
    }
    co_return Result::data(SharedStoreQuote::fromJson(RecordJson(quote)));
  }
  // The promo refusal is considered only if a promo code was sent. A 409 whose error_code starts
  // with "promo_" keeps that code and gets the promo text; any other error becomes
  // kStoreQuoteUnavailable.
  if (const HttpClientError* e = asHttpClientError(sent.error);
      e != nullptr && e->status() == std::optional<int>(409) && !promo.empty()) {
    const nlohmann::json reply = commerce::errorBody(*e);
    const nlohmann::json* code = jsonMember(reply, "error_code");
    if (code != nullptr && code->is_string() && code->get<std::string>().starts_with("promo_")) {
      co_return Result::failure(PromoApi::promoFailure(reply), *e, code->get<std::string>());
    }
  }
  co_return Result::failure(UserText::translated("store_offer_changed"), failureCauseOf(sent.error),
                            std::string(kStoreQuoteUnavailable));
}

}  // namespace

Task<DataOrFailure<OrderResponse>> RenewalCheckoutApi::renewServiceCheckout(
    std::string serviceId, std::string paymentMethod, AccountRequestScope scope,
    OwnerTest isCurrent, std::string pricingId, RenewCheckoutArgs args) {
  // Moves the arguments into the coroutine's by-value parameters, so they live in its frame across
  // the wait and do not depend on the caller's objects.
  return renew(std::move(serviceId), std::move(paymentMethod), std::move(scope),
               std::move(isCurrent), std::move(pricingId), std::move(args));
}

Task<DataOrFailure<OrderResponse>> RenewalCheckoutApi::subscribeServiceCheckout(
    std::string serviceId, std::string paymentMethod, AccountRequestScope scope,
    std::string expectedTotal, OwnerTest isCurrent, std::string pricingId) {
  return subscribe(std::move(serviceId), std::move(paymentMethod), std::move(scope),
                   std::move(expectedTotal), std::move(isCurrent), std::move(pricingId));
}

Task<DataOrFailure<std::string>> RenewalCheckoutApi::subscribeServiceStore(
    std::string serviceId, std::string storeProductId, AccountRequestScope scope,
    OwnerTest isCurrent, std::optional<std::string> quoteId, std::optional<std::string> territory) {
  return subscribeStore(std::move(serviceId), std::move(storeProductId), std::move(scope),
                        std::move(isCurrent), std::move(quoteId), std::move(territory));
}

Task<DataOrFailure<SharedStoreQuote>> RenewalCheckoutApi::sharedStoreQuote(
    AccountRequestScope scope, OwnerTest isCurrent, StoreQuoteRequest request) {
  return storeQuote(std::move(scope), std::move(isCurrent), std::move(request));
}

// Looks for a known code first and then for a known phrase in the message. Any status but 409, and
// any body that is not an object, is false at once.
bool RenewalCheckoutApi::isRenewalChangedConflict(int status, const nlohmann::json& body) {
  if (status != 409 || !body.is_object()) return false;
  auto code = commerce::memberText(body, "error_code");
  // "code" is a fallback, read only when "error_code" gives no text; "error" stands in for
  // "message" in the same way.
  if (!code) code = commerce::memberText(body, "code");
  const std::string c = normalisedCode(code);
  if (c == "renewal_changed" || c == "renewal_price_changed" || c == "renewal_term_unavailable")
    return true;
  auto message = commerce::memberText(body, "message");
  if (!message) message = commerce::memberText(body, "error");
  const std::string m = normalisedCode(message);
  // The message is already in lower case, so a phrase added here must be lower case too. "The
  // Price has changed." matches through "price has changed".
  for (const char* phrase :
       {"renewal options", "price has changed", "refresh the renewal", "refresh this vpn"}) {
    if (m.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quelvo
