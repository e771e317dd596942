// PendingOrdersApi: the account's unpaid orders, owned by the account revision the caller expects;
// a fresh payment link for one, and giving one up.
#include "services/my_api/pending_orders_api.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/regex.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/scoped_account_request.h"
#include "services/my_api/shared_capacity_api.h"
#include "services/my_api/success_envelope.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

using PendingOrdersCallResult = DataOrFailure<std::vector<PendingOrder>>;

// Answer for a listing whose account revision no longer holds; it is returned both before sending
// and after an error.
PendingOrdersCallResult pendingOrdersCallSuperseded() {
  return PendingOrdersCallResult::expected(
      UserText::translated(std::string(TrKey("account_superseded"))), kAccountSuperseded);
}

// Not a JSON object where the envelope should be.
class PendingOrdersFormatError : public std::runtime_error {
 public:
  // Thrown and caught inside pendingOrdersCall, where it matches neither of the specific handlers
  // and so ends as the "unexpected_error" text.
  PendingOrdersFormatError() : std::runtime_error("Invalid pending orders response") {}
};

// Runs in two stages: the try block leaves either a finished result or a stored exception, and the
// code after it turns the exception into an answer for the user. Apart from cancellation, errors
// come back as values.
Task<PendingOrdersCallResult> pendingOrdersCall(PendingOrdersArgs args) {
  // Captured once, before the first suspension; every later ownership check in this call is made
  // against this same scope.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope(args.expectedAccountRevision);
  if (!scope.isCurrent()) co_return pendingOrdersCallSuperseded();
  std::string url = MyAPI::currentBase() + "/orders/pending";
  // Without a language the parameter is left out altogether; with "en" the URL ends in
  // "/orders/pending?lang=en".
  if (args.lang) url += "?lang=" + encodeUriSegment(*args.lang);

  std::optional<PendingOrdersCallResult> result;
  std::exception_ptr error;
  try {
    auto sent = PendingOrdersApi::_pendingOrdersRequest(scope, url, args.retryAuth);
    const HttpResponse response = co_await sent;
    // The account may have changed while the reply was awaited, so ownership is checked again
    // before the orders are read.
    scope.requireCurrent();
    const nlohmann::json& body = response.data();
    // Must come before the member lookups below, which expect an object; a reply such as [] is
    // turned away here.
    if (!body.is_object()) throw PendingOrdersFormatError();
    if (response.status == 200 && saysSuccess(body)) {
      std::vector<PendingOrder> orders;
      // A successful reply whose "data" is absent or not an array yields an empty list, not a
      // failure.
      if (body.contains("data") && body["data"].is_array()) {
        for (const auto& entry : body["data"]) {
          // Entries that are not objects are skipped, so an array of one object and one null gives
          // one order. An exception from fromJson is not caught per entry and fails the whole
          // listing.
          if (entry.is_object()) orders.push_back(PendingOrder::fromJson(entry));
        }
      }
      result.emplace(PendingOrdersCallResult::data(std::move(orders)));
    } else {
      result.emplace(PendingOrdersCallResult::failure(
          bodyMessageOr(body, TrKey("unexpected_error")), response));
    }
  } catch (...) {
    error = std::current_exception();
  }
  // No further ownership check is needed here: a result exists only if requireCurrent let the call
  // go on.
  if (result) co_return std::move(*result);
  // Asked before the error is sorted, so an error that arrives after a change of account is
  // reported as superseded.
  if (!scope.isCurrent()) co_return pendingOrdersCallSuperseded();
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    // A message that came with the failed refresh wins over the general text asking the user to
    // try again.
    co_return PendingOrdersCallResult::expected(
        e.message ? *e.message
                  : UserText::translated(std::string(TrKey("unauthorized_please_try_again"))));
  } catch (const HttpClientError&) {
    co_return PendingOrdersCallResult::expected(MyAPI::formatErrorForUser(error));
  } catch (...) {
    // It takes no argument and looks at the exception being handled, so it has to be called inside
    // a catch block. Cancellation then leaves the coroutine instead of becoming an error message.
    rethrowIfCancelled();
    co_return PendingOrdersCallResult::failure(
        UserText::translated(std::string(TrKey("unexpected_error"))), failureCauseOf(error));
  }
}

using PayResult = DataOrFailure<std::string>;

// Shares the kAccountSuperseded code with the listing above but has its own text,
// "promo_account_changed".
PayResult pendingOrderCallsSuperseded() {
  return PayResult::failure(UserText::translated("promo_account_changed"), {},
                            std::string(kAccountSuperseded));
}

}  // namespace

// Not a coroutine: it hands back the task of scopedAccountRequest. The lambda therefore holds
// scope and url by value, as the parameters here are gone once the function returns. Account
// options are built when the lambda is invoked, so each invocation reads them afresh.
Task<HttpResponse> PendingOrdersApi::_pendingOrdersRequest(AccountRequestScope scope,
                                                           std::string url, bool retryAuth) {
  return scopedAccountRequest(
      scope,
      [scope, url]() -> Task<HttpResponse> {
        return MyAPI::_client().request(url, MyAPI::_accountOptions(scope));
      },
      retryAuth);
}

Task<DataOrFailure<std::vector<PendingOrder>>> PendingOrdersApi::getPendingOrders(
    PendingOrdersArgs args) {
  // args moves into the coroutine's own frame, so the caller's copy need not outlive the call.
  return pendingOrdersCall(std::move(args));
}

Task<DataOrFailure<std::string>> PendingOrdersApi::payPendingOrder(std::string orderId,
                                                                   std::string paymentMethod,
                                                                   AccountRequestScope scope,
                                                                   int64_t expectedAccountRevision,
                                                                   OwnerTest isCurrent) {
  // Three conditions must hold: the scope is current, it was captured for the revision the caller
  // names, and the caller's own test does not say false. A missing test, or one without an answer,
  // does not block the payment.
  const std::function<bool()> guard = [scope, expectedAccountRevision, isCurrent] {
    return scope.isCurrent() && scope.expectedAccountRevision() == expectedAccountRevision &&
           (!isCurrent || isCurrent().value_or(true));
  };
  // Nothing has been sent at this point, so a stale caller costs no request.
  if (!guard()) co_return pendingOrderCallsSuperseded();
  nlohmann::ordered_json body;
  body["payment_method"] = paymentMethod;
  std::exception_ptr error;
  try {
    CallerRequestArgs request;
    request.method = "POST";
    request.data = commerce::orderedBody(body);
    // The request carries the same guard, wrapped to return the optional it expects; this one
    // always holds a value.
    request.isCurrent = [guard] { return std::optional<bool>(guard()); };
    auto sent = MyAPI::_callerAccountRequest(
        MyAPI::currentBase() + "/orders/" + encodeUriSegment(orderId) + "/pay", scope,
        std::move(request));
    const HttpResponse response = co_await sent;
    const nlohmann::json& reply = response.data();
    const nlohmann::json* data = commerce::dataObject(response);
    const nlohmann::json* url = data == nullptr ? nullptr : jsonMember(*data, "payment_url");
    // url may be null when "data" or "payment_url" is missing, so the null test has to precede
    // is_string. A success reply with an empty link falls through to the failure below.
    if (response.status == 200 && saysSuccess(reply) && url != nullptr && url->is_string() &&
        !url->get<std::string>().empty()) {
      co_return PayResult::data(url->get<std::string>());
    }
    // The server answered but gave no usable link; its own message is preferred to the general
    // text, and the response is kept as the cause.
    co_return PayResult::failure(bodyMessageOr(reply, "unexpected_error"), response);
  } catch (...) {
    error = std::current_exception();
  }
  // Placed before the rethrow so that superseded takes precedence over any stored error.
  if (!guard()) co_return pendingOrderCallsSuperseded();
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    co_return PayResult::failure(commerce::refreshFailedText(e), e.error);
  } catch (const HttpClientError& e) {
    if (e.status() == 404) co_return PayResult::failure(UserText::translated("pay_order_gone"), e);
    // A refusal recognised in the error body brings its own message and code, which replace the
    // general text below.
    if (auto refusal = SharedCapacityApi::sharedVpnFailure(commerce::errorBody(e))) {
      co_return PayResult::failure(refusal->message, e, refusal->code);
    }
    co_return PayResult::failure(UserText::translated("unexpected_error"), e);
  } catch (...) {
    // Lets cancellation out of the coroutine; other exceptions drop out of the handler and reach
    // the last return.
    rethrowIfCancelled();
  }
  co_return PayResult::failure(UserText::translated("unexpected_error"), failureCauseOf(error));
}

Task<void> PendingOrdersApi::dismissPendingOrder(std::string orderId, AccountRequestScope scope,
                                                 OwnerTest isCurrent) {
  static const Regex digits = *Regex::compile("^[0-9]+$");
  // Guards the unescaped use of orderId in the path below; an empty id fails too, because the
  // pattern needs at least one digit.
  if (!digits.matches(orderId)) co_return;
  try {
    CallerRequestArgs request;
    request.method = "POST";
    request.isCurrent = isCurrent;
    auto sent = MyAPI::_callerAccountRequest(
        MyAPI::currentBase() + "/orders/" + orderId + "/dismiss", scope, std::move(request));
    co_await sent;
  } catch (...) {
    // Cancellation is the one failure passed on to the caller.
    rethrowIfCancelled();
    // Giving an order up is best effort: the backend drops unpaid orders on its own too.
  }
}

}  // namespace quelvo
