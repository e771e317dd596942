// OrderApi::createOrder: an order with its payment link. The same checkout sent again within
// 120 s carries the same idempotency key; a checkout the server is still processing is waited
// for; an outcome that cannot be known is reported as such, never as a refusal.
#include "services/my_api/order_api.h"

#include <map>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "foundation/scheduler.h"
#include "foundation/uuid.h"
#include "localization/translations.h"
#include "models/gateway_refusals.h"
#include "models/pair_entry.h"
#include "models/place_text.h"
#include "models/promo_quote.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/promo_api.h"
#include "services/my_api/recurring_subscription_api.h"
#include "services/my_api/shared_capacity_api.h"
#include "services/my_api/success_envelope.h"
#include "services/purchased_service_intent.h"

namespace quelvo {
namespace {

constexpr Logger kOrderCallsLog("API");
constexpr auto kCheckoutKeyLifetime = std::chrono::seconds(120);
constexpr auto kOrderReceiveTimeout = std::chrono::seconds(45);
constexpr auto kTransportResendPause = std::chrono::seconds(1);
// Counted per createOrder call. Retry-After is capped at 10 s, so these waits add up to 30 s at
// most.
constexpr int kProcessingWaits = 3;

using OrderResult = DataOrFailure<OrderResponse>;

// `at` is the time the key was made; reuse does not move it.
struct CheckoutKey {
  MonoTime at;
  std::string key;
};

// Process-wide state: `keys` maps a checkout's material to its key, and `replacingRevision` ties
// the invoice id to the account revision under which it was set.
struct OrderState {
  std::map<std::string, CheckoutKey> keys;
  std::optional<std::string> replacingInvoiceId;
  int64_t replacingRevision = 0;
};

OrderState& orders() {
  // Allocated once and never deleted, so it stays usable while other statics are being destroyed
  // at exit.
  static OrderState* state = new OrderState();
  return *state;
}

OrderResult orderCallsSuperseded() {
  return OrderResult::failure(UserText::translated("promo_account_changed"), {},
                              std::string(kAccountSuperseded));
}

// Empty text counts as absent, so the body leaves the key out instead of sending "".
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// " ABC " becomes "abc"; text of blanks alone becomes nothing.
std::optional<std::string> protocolOf(const std::optional<std::string>& protocolId) {
  if (!protocolId) return std::nullopt;
  std::string p = lowerAscii(place_text::trimmed(*protocolId));
  if (p.empty()) return std::nullopt;
  return p;
}

void append(nlohmann::ordered_json& body, const nlohmann::ordered_json& fragment) {
  // A key already in the body keeps its position and takes the fragment's value.
  for (const auto& [key, value] : fragment.items()) body[key] = value;
}

// The result is both the request and, once dumped, the material of the idempotency key. The same
// inputs must therefore give the same fields in the same order, and a field that varies between
// identical checkouts would give each of them a new key.
nlohmann::ordered_json orderBody(const std::string& pricingId,
                                 const std::optional<std::string>& cityId,
                                 const std::string& currency,
                                 const std::optional<std::string>& groupId,
                                 const std::string& paymentMethod, const CreateOrderArgs& a) {
  const bool shared = a.vpnTier == "shared";
  nlohmann::ordered_json body;
  body["pricing_id"] = pricingId;
  // A trial needs both flags. With `trial` set but not `subscribe`, the order goes out as "paid"
  // and the "trial" field further down is left out too.
  body["purchase_intent"] = a.subscribe && a.trial ? "trial" : "paid";
  if (shared) body["vpn_tier"] = "shared";
  // The three referral fields travel together, so the server gets the amount and total the buyer
  // was shown along with the wish to use the balance.
  if (a.referralAmount > 0) {
    body["use_referral_balance"] = true;
    body["expected_referral_amount"] = a.referralAmount;
    body["expected_checkout_total"] = a.referralTotal;
  }
  if (auto v = nonEmpty(a.promoCode)) body["promo_code"] = *v;
  if (auto v = nonEmpty(a.promoQuoteId)) body["promo_quote_id"] = *v;
  if (auto v = nonEmpty(groupId)) body["group_id"] = *v;
  if (auto v = nonEmpty(cityId)) body["city_id"] = *v;
  if (a.entryForExit && *a.entryForExit > 0) body["entry_for_exit"] = *a.entryForExit;
  if (a.storeTrial) body["store_trial"] = true;
  if (a.storeProductId) body["store_product_id"] = *a.storeProductId;
  if (shared) {
    if (a.storeTerritory) body["store_territory"] = *a.storeTerritory;
    if (a.storeQuoteId) body["store_quote_id"] = *a.storeQuoteId;
    if (a.appleAppTransaction && paymentMethod == "applepay")
      body["apple_app_transaction"] = *a.appleAppTransaction;
  }
  if (auto v = nonEmpty(a.storeOfferId)) body["store_offer_id"] = *v;
  if (a.subscribe) {
    body["subscribe"] = true;
    // The quantity never falls below the number of listed locations: quantity 1 with three
    // locations sends 3, quantity 5 with two sends 5.
    body["quantity"] = std::max<int64_t>(a.quantity, static_cast<int64_t>(a.locations.size()));
  } else if (shared && a.quantity > 1) {
    // Outside a subscription only a shared order of more than one carries a quantity; in the
    // remaining cases the field is absent.
    body["quantity"] = a.quantity;
  }
  // One location is not listed; the place then comes only from the group_id and city_id set above.
  if (a.locations.size() > 1) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& l : a.locations) {
      nlohmann::ordered_json entry;
      entry["group_id"] = l.groupId;
      if (l.cityId && !l.cityId->empty()) entry["city_id"] = *l.cityId;
      list.push_back(std::move(entry));
    }
    body["locations"] = std::move(list);
  }
  if (a.subscribe && a.trial) body["trial"] = true;
  body["currency"] = currency;
  body["payment_method"] = paymentMethod;
  if (auto p = protocolOf(a.protocolId)) body["protocol_id"] = *p;
  // Reads the process-wide replacement mark, so setting or clearing that mark also changes the key
  // material of an otherwise equal order.
  append(body, OrderApi::_replaces());
  if (a.ruOpenCheck) append(body, RuClosedAnswer::requestFlags(a.acceptClosed));
  return body;
}

// A failure in getting the request across that one resend may cure; a rejected certificate or a
// cancel is no such failure.
bool resendable(const HttpClientError& e) {
  // Must come before the switch, where the unknown kind counts as resendable.
  if (e.kind() == HttpErrorKind::unknown && e.cause().isTlsHandshake()) return false;
  switch (e.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
    case HttpErrorKind::connectionError:
    case HttpErrorKind::unknown:
      return true;
    default:
      return false;
  }
}

std::string ownerNow() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

std::optional<std::string> nonBlankMessage(const nlohmann::json& body) {
  const nlohmann::json* message = jsonMember(body, "message");
  if (message == nullptr || !message->is_string()) return std::nullopt;
  std::string text = place_text::trimmed(message->get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

// The refusal table: the first matching row answers.
OrderResult classify(int status, const nlohmann::json& body, const std::string& paymentMethod,
                     const CreateOrderArgs& args) {
  if (auto closed = RuClosedAnswer::fromResponse(status, body)) {
    return OrderResult::failure(UserText::translated("ru_closed_title"), {},
                                std::string(kRuClosedCode), *closed);
  }
  // An existing entry that does not reopen an order falls through to the rows below, and ends at
  // the entry row if none of them matches.
  if (status == 409 && args.entryForExit) {
    if (auto exists = EntryExistsAnswer::fromResponse(body); exists && exists->reopensOrder()) {
      const auto message = nonBlankMessage(body);
      return OrderResult::expected(
          message ? UserText::of(*message) : MyAPI::_getErrorMessage(status),
          std::string("entry_exists"), *exists);
    }
  }
  if (auto limit = RecurringSubscriptionApi::trialQuantityLimitFailure(body))
    return OrderResult::failure(*limit);
  // Stands before the general shared refusal because it passes the capacity answer on as details;
  // the row after it keeps only message and code.
  if (auto capacity = SharedCapacityAnswer::fromResponse(RecordJson(body))) {
    auto refusal = SharedCapacityApi::sharedVpnFailure(body);
    return OrderResult::expected(
        refusal ? refusal->message : UserText::translated("shared_error_capacity"), capacity->code,
        *capacity);
  }
  if (auto refusal = SharedCapacityApi::sharedVpnFailure(body))
    return OrderResult::failure(refusal->message, {}, refusal->code);
  if (auto gateway = GatewayUnavailable::fromResponse(body, paymentMethod, args.subscribe)) {
    return OrderResult::expected(OrderApi::_checkoutUnavailableMessage(paymentMethod),
                                 std::string("gateway_unavailable"), *gateway);
  }
  // An entry order takes its text from here even when a promo code was given, because this row
  // comes first. This row and the two after it go through _orderFailure, which adds the code and a
  // promo block if the body holds one.
  if (args.entryForExit)
    return OrderApi::_orderFailure(UserText::translated(entryOrderRefusalKey(body)), body);
  if (args.promoCode && !args.promoCode->empty())
    return OrderApi::_orderFailure(PromoApi::promoFailure(body), body);
  const auto message = nonBlankMessage(body);
  return OrderApi::_orderFailure(message ? UserText::of(*message) : MyAPI::_getErrorMessage(status),
                                 body);
}

}  // namespace

void OrderApi::resetOrdersForTest() {
  auto& s = orders();
  s.keys.clear();
  s.replacingInvoiceId.reset();
  s.replacingRevision = 0;
}

// Expired entries are removed from the whole map first, so a key found afterwards is at most 120 s
// old. Age runs from creation: a key made at 0 s is still used at 120 s, but at 121 s the same
// material gets a new one.
std::string OrderApi::_checkoutKeyFor(const std::string& material) {
  auto& keys = orders().keys;
  const MonoTime now = scheduler().now();
  for (auto it = keys.begin(); it != keys.end();) {
    it = now - it->second.at > kCheckoutKeyLifetime ? keys.erase(it) : std::next(it);
  }
  if (auto it = keys.find(material); it != keys.end()) return it->second.key;
  std::string key = uuidV4();
  keys[material] = CheckoutKey{now, key};
  return key;
}

// Afterwards the same checkout counts as a new one and gets a fresh key. createOrder keeps the key
// while the outcome is unknown, so that a later attempt by the user is sent under the same key.
void OrderApi::_forgetCheckoutKey(const std::string& material) { orders().keys.erase(material); }

// The wait stays within 1 to 10 s: "0" gives 1, "120" gives 10, and a missing header or one that
// is not a whole number gives 3.
std::chrono::seconds OrderApi::_checkoutRetryAfter(const HttpResponse& response) {
  const auto header = response.headers.get("retry-after");
  int64_t seconds = 3;
  if (header) {
    if (auto parsed = jsonInteger(nlohmann::json(place_text::trimmed(*header)))) seconds = *parsed;
  }
  return std::chrono::seconds(std::clamp<int64_t>(seconds, 1, 10));
}

std::optional<std::string> OrderApi::_orderFailureCode(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  const nlohmann::json* code = jsonMember(body, "error_code");
  // Only a missing or null "error_code" falls back to "code". {"error_code":null,"code":"x"} gives
  // "x", but {"error_code":7,"code":"x"} gives nothing.
  if (code == nullptr || code->is_null()) code = jsonMember(body, "code");
  if (code == nullptr || !code->is_string()) return std::nullopt;
  static const Regex valid = *Regex::compile("^[a-zA-Z0-9_.-]{1,100}$");
  const std::string text = code->get<std::string>();
  if (!valid.matches(text)) return std::nullopt;
  return text;
}

DataOrFailure<OrderResponse> OrderApi::_orderFailure(UserText message, const nlohmann::json& body) {
  const auto code = _orderFailureCode(body);
  // A checkout still in progress is no refusal, so it returns as an expected outcome, before any
  // promo block is looked for.
  if (code == "checkout_processing") return OrderResult::expected(std::move(message), code);
  std::any details;
  if (auto block = PromoBlock::tryParse(RecordJson(body))) details = *block;
  return OrderResult::failure(std::move(message), {}, code, std::move(details));
}

// Uses the same code as the server's own "checkout_processing" answer, so a caller that tests the
// code treats both alike; the reason in the details tells "timeout", "processing" and
// "server_error" apart.
DataOrFailure<OrderResponse> OrderApi::_checkoutOutcomeUnknown(const std::string& paymentMethod,
                                                               std::string reason) {
  return OrderResult::expected(UserText::translated("checkout_recovery_title"),
                               std::string("checkout_processing"),
                               CheckoutOutcomeUnknown{paymentMethod, std::move(reason)});
}

bool OrderApi::_storeCheckoutMethod(const std::string& method) {
  return method == "applepay" || method == "googlepay";
}

UserText OrderApi::_checkoutUnavailableMessage(const std::string& method) {
  return UserText::translated(_storeCheckoutMethod(method) ? "checkout_no_answer"
                                                           : "checkout_gateway_unavailable_body");
}

std::optional<std::string> OrderApi::replacingInvoiceId() {
  const auto& s = orders();
  // A mark set at revision 4 reads as nothing at revision 5, so an invoice of one account is not
  // offered for replacement under the next.
  if (!s.replacingInvoiceId || s.replacingRevision != MyAPI::accountRevision().value())
    return std::nullopt;
  return s.replacingInvoiceId;
}

void OrderApi::setReplacingInvoiceId(std::optional<std::string> invoiceId) {
  auto& s = orders();
  s.replacingInvoiceId = std::move(invoiceId);
  s.replacingRevision = s.replacingInvoiceId ? MyAPI::accountRevision().value() : 0;
}

nlohmann::ordered_json OrderApi::_replaces() {
  nlohmann::ordered_json fragment = nlohmann::ordered_json::object();
  if (auto id = replacingInvoiceId()) {
    // An id that is not an integer is left out, and the order then goes without a replacement.
    if (auto number = jsonInteger(nlohmann::json(*id))) fragment["replaces_invoice_id"] = *number;
  }
  return fragment;
}

// Sends the order in a loop. Each pass either returns or decides on another send, and each reason
// to send again has its own limit: one transport resend, three processing waits and one
// unpaid-order replacement, so at most six passes. The account is checked before the first pass,
// after a failed one and again before the next.
Task<DataOrFailure<OrderResponse>> OrderApi::createOrder(
    std::optional<std::string> cityId, std::string currency,
    std::optional<int64_t> expectedAccountRevision, std::optional<std::string> groupId,
    std::string paymentMethod, std::string pricingId, CreateOrderArgs args) {
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope
                        : MyAPI::captureAccountRequestScope(expectedAccountRevision);
  const OwnerTest callerTest = args.isCurrent;
  const std::function<bool()> guard = [scope, expectedAccountRevision, callerTest] {
    if (!scope.isCurrent()) return false;
    // Matters when the caller supplies the scope: it may be current and still belong to another
    // revision than the one expected.
    if (expectedAccountRevision && scope.expectedAccountRevision() != *expectedAccountRevision)
      return false;
    return !callerTest || callerTest() != std::optional<bool>(false);
  };
  if (!guard()) co_return orderCallsSuperseded();

  // Remembered so that success can tell whether the mark was changed while the request was under
  // way.
  const std::optional<std::string> replacingAtStart = replacingInvoiceId();
  nlohmann::ordered_json body =
      orderBody(pricingId, cityId, currency, groupId, paymentMethod, args);
  // The revision comes first so that equal orders under two account revisions, "7|{...}" and
  // "8|{...}", do not share a key.
  const std::string material = std::to_string(scope.expectedAccountRevision()) + "|" + body.dump();
  const std::string key = _checkoutKeyFor(material);
  kOrderCallsLog.debug("order: pricing {}, currency {}, method {}", pricingId, currency,
                       paymentMethod);

  bool resentAfterTransport = false;
  bool replacedUnpaid = false;
  int processingWaits = 0;
  while (true) {
    std::optional<HttpResponse> response;
    std::exception_ptr error;
    try {
      CallerRequestArgs request;
      request.method = "POST";
      request.data = commerce::orderedBody(body);
      // A request can arrive although its reply is lost; the key lets the server recognise the
      // resend as the same checkout.
      request.headers.set("Idempotency-Key", key);
      request.receiveTimeout = kOrderReceiveTimeout;
      request.isCurrent = [guard] { return std::optional<bool>(guard()); };
      auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/orders/create", scope,
                                               std::move(request));
      response = co_await sent;
    } catch (...) {
      error = std::current_exception();
    }

    if (response) {
      const nlohmann::json& reply = response->data();
      const nlohmann::json* data = commerce::dataObject(*response);
      // A 200 without a success envelope or without a data object is not an order, and goes to the
      // failure after this block.
      if (response->status == 200 && saysSuccess(reply) && data != nullptr) {
        try {
          OrderResponse order = OrderResponse::fromJson(RecordJson(*data));
          // Clears only the mark this order started with; one set in the meantime, or by another
          // account, stays. The created order is returned in either case, and its checkout key is
          // kept.
          if (guard() && replacingInvoiceId() == replacingAtStart)
            setReplacingInvoiceId(std::nullopt);
          spawn(PurchasedServiceIntent::instance().remember(order.serviceId, ownerNow()),
                "purchased intent");
          kOrderCallsLog.debug("order created: service {}, invoice {}", order.serviceId,
                               order.invoiceId);
          co_return OrderResult::data(std::move(order));
        } catch (const std::exception& e) {
          _forgetCheckoutKey(material);
          co_return OrderResult::failure(UserText::of(e.what()));
        }
      }
      _forgetCheckoutKey(material);
      co_return _orderFailure(bodyMessageOr(reply, "unexpected_error"), reply);
    }

    // Comes before the error is examined, so a request that failed because the account changed is
    // reported as superseded and not as a network fault.
    if (!guard()) co_return orderCallsSuperseded();
    // A handler cannot wait: it decides, the wait comes after it.
    std::optional<OrderResult> answer;
    // Each handler that completes sets exactly one of `answer` and `resendAfter`, so the loop goes
    // round only when a resend was chosen.
    std::optional<std::chrono::seconds> resendAfter;
    try {
      std::rethrow_exception(error);
    } catch (const AccountRefreshFailed& e) {
      // This handler has to stand ahead of the std::exception one, which would also take this type
      // and lose the refresh's own text.
      _forgetCheckoutKey(material);
      answer = OrderResult::failure(commerce::refreshFailedText(e), e.error);
    } catch (const HttpClientError& e) {
      kOrderCallsLog.debug("order request failed: {}", httpErrorKindName(e.kind()));
      const std::optional<int> status = e.status();
      const nlohmann::json reply = commerce::errorBody(e);
      const auto code = _orderFailureCode(reply);
      const nlohmann::json* reason = jsonMember(reply, "reason");
      // Without a status nobody knows whether the order was made. One resend is tried after a
      // second; a further failure, or a kind that resendable() rejects, is reported as unknown and
      // the key stays stored.
      if (!status) {
        if (resendable(e) && !resentAfterTransport) {
          resentAfterTransport = true;
          resendAfter = std::chrono::duration_cast<std::chrono::seconds>(kTransportResendPause);
        } else {
          answer = _checkoutOutcomeUnknown(paymentMethod, "timeout");
        }
      } else if (*status == 409 && code == "checkout_processing") {
        // The first three such answers lead to a wait, the fourth ends the call.
        if (processingWaits >= kProcessingWaits) {
          answer = _checkoutOutcomeUnknown(paymentMethod, "processing");
        } else {
          ++processingWaits;
          resendAfter = _checkoutRetryAfter(*e.response());
        }
      } else if (*status == 409 &&
                 (code == "promo_already_used" || code == "promo_checkout_pending") &&
                 reason != nullptr && *reason == "unpaid_order" && !replacedUnpaid) {
        // Allowed once per call; a second answer of this kind goes on to the branches below.
        replacedUnpaid = true;
        _forgetCheckoutKey(material);
        const nlohmann::json* pending = jsonMember(reply, "pending_order_id");
        const std::string pendingId =
            pending == nullptr || pending->is_null()
                ? std::string()
                : place_text::trimmed(pending->is_string() ? pending->get<std::string>()
                                                           : jsonText(*pending));
        // With an id the resend names the unpaid order it replaces. Without one there is nothing
        // to name, so the order goes again without its promo code and quote.
        if (!pendingId.empty()) {
          body["replaces_invoice_id"] = pendingId;
        } else {
          body.erase("promo_code");
          body.erase("promo_quote_id");
        }
        // Zero means send again at once: the pause is skipped, but the account check after it
        // still runs.
        resendAfter = std::chrono::seconds(0);
      } else if (CheckoutOutcomeUnknown::isBareServerError(status, reply)) {
        // Has to precede the final branch: a bare server error does not say whether the order was
        // made, so it must neither read as a refusal nor drop the key.
        answer = _checkoutOutcomeUnknown(paymentMethod, "server_error");
      } else {
        _forgetCheckoutKey(material);
        answer = classify(*status, reply, paymentMethod, args);
      }
    } catch (const std::exception& e) {
      _forgetCheckoutKey(material);
      answer = OrderResult::failure(UserText::of(e.what()), failureCauseOf(error));
    } catch (...) {
      // Runs first so that a cancellation leaves the coroutine instead of becoming an answer, with
      // the key still stored.
      rethrowIfCancelled();
      _forgetCheckoutKey(material);
      answer =
          OrderResult::failure(UserText::translated("unexpected_error"), failureCauseOf(error));
    }
    if (answer) co_return std::move(*answer);
    if (resendAfter && resendAfter->count() > 0) {
      auto pause = sleep(*resendAfter);
      co_await pause;
    }
    // The account can change during the pause, so it is checked once more before the order is sent
    // again.
    if (!guard()) co_return orderCallsSuperseded();
  }
}

}  // namespace quelvo
