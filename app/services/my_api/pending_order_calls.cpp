// PendingOrdersApi: the unpaid-order calls: a fresh payment link for an order, and giving an order
// up.
#include <glib.h>

#include "foundation/json_util.h"
#include "foundation/regex.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/pending_orders_api.h"
#include "services/my_api/shared_capacity_api.h"

namespace quelvo {
namespace {

using PayResult = DataOrFailure<std::string>;

// An id taken into a path as one segment: "/", "?" or "#" cannot retarget the request.
std::string pathSegment(const std::string& id) {
  // g_uri_escape_string keeps ASCII letters, digits and "-._~" and percent-encodes the rest, so
  // "a/b" becomes "a%2Fb"; FALSE makes it encode bytes outside ASCII as well. The buffer it
  // returns belongs to the caller, so it is copied and then released with g_free.
  gchar* escaped = g_uri_escape_string(id.c_str(), nullptr, FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

// Answer for a payment whose owner is no longer current. The cause is empty because no HTTP error
// lies behind it; callers recognise the case by the kAccountSuperseded code.
PayResult pendingOrderCallsSuperseded() {
  return PayResult::failure(UserText::translated("promo_account_changed"), {},
                            std::string(kAccountSuperseded));
}

}  // namespace

Task<DataOrFailure<std::string>> PendingOrdersApi::payPendingOrder(std::string orderId,
                                                                   std::string paymentMethod,
                                                                   AccountRequestScope scope,
                                                                   int64_t expectedAccountRevision,
                                                                   OwnerTest isCurrent) {
  // The guard captures by value because a copy of it travels with the request. An empty isCurrent,
  // or one that returns nothing, counts as current; only an explicit false stops the call.
  const std::function<bool()> guard = [scope, expectedAccountRevision, isCurrent] {
    return scope.isCurrent() && scope.expectedAccountRevision() == expectedAccountRevision &&
           (!isCurrent || isCurrent().value_or(true));
  };
  // Checked before the body is built, so a stale caller sends no POST.
  if (!guard()) co_return pendingOrderCallsSuperseded();
  nlohmann::ordered_json body;
  body["payment_method"] = paymentMethod;
  std::exception_ptr error;
  try {
    CallerRequestArgs request;
    request.method = "POST";
    request.data = commerce::orderedBody(body);
    request.isCurrent = [guard] { return std::optional<bool>(guard()); };
    auto sent = MyAPI::_callerAccountRequest(
        MyAPI::currentBase() + "/orders/" + pathSegment(orderId) + "/pay", scope,
        std::move(request));
    const HttpResponse response = co_await sent;
    const nlohmann::json& reply = response.data();
    const nlohmann::json* data = commerce::dataObject(response);
    const nlohmann::json* url = data == nullptr ? nullptr : jsonMember(*data, "payment_url");
    // Success needs status 200, "status" equal to "success" and a non-empty string link, so a 200
    // reply with an empty "data" object is a failure. The jsonMember test must come before
    // reply["status"], because indexing a const json object with a missing key is undefined.
    if (response.status == 200 && jsonMember(reply, "status") != nullptr &&
        reply["status"] == "success" && url != nullptr && url->is_string() &&
        !url->get<std::string>().empty()) {
      co_return PayResult::data(url->get<std::string>());
    }
    co_return PayResult::failure(bodyMessageOr(reply, "unexpected_error"), response);
  } catch (...) {
    // Kept rather than sorted here, so that the guard can be asked first and a change of account
    // outranks whatever error it caused.
    error = std::current_exception();
  }
  if (!guard()) co_return pendingOrderCallsSuperseded();
  try {
    // error is set on this path: the try block either returns or throws, and rethrowing a null
    // exception_ptr would be undefined.
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    co_return PayResult::failure(
        e.message ? *e.message : UserText::translated("unauthorized_please_try_again"), e.error);
  } catch (const HttpClientError& e) {
    // Tested ahead of the refusal body, so a 404 gets the "pay_order_gone" text whatever its body
    // holds.
    if (e.status() == 404) co_return PayResult::failure(UserText::translated("pay_order_gone"), e);
    if (auto refusal = SharedCapacityApi::sharedVpnFailure(commerce::errorBody(e))) {
      co_return PayResult::failure(refusal->message, e, refusal->code);
    }
    co_return PayResult::failure(UserText::translated("unexpected_error"), e);
  } catch (...) {
  }
  // Reached by exceptions that are neither a failed refresh nor an HTTP error; the empty handler
  // above lets them fall through to here.
  co_return PayResult::failure(UserText::translated("unexpected_error"), failureCauseOf(error));
}

Task<void> PendingOrdersApi::dismissPendingOrder(std::string orderId, AccountRequestScope scope,
                                                 OwnerTest isCurrent) {
  static const Regex digits = *Regex::compile("^[0-9]+$");
  // The id goes into the path unescaped below, so only digits may pass: "123" is sent, while
  // "12/3" and the empty string return without a request and without telling the caller.
  if (!digits.matches(orderId)) co_return;
  try {
    CallerRequestArgs request;
    request.method = "POST";
    request.isCurrent = isCurrent;
    auto sent = MyAPI::_callerAccountRequest(
        MyAPI::currentBase() + "/orders/" + orderId + "/dismiss", scope, std::move(request));
    // The await has to stay inside the try block, since a failed request throws from here.
    co_await sent;
  } catch (...) {
    // Giving an order up is best effort: the backend drops unpaid orders on its own too.
  }
}

}  // namespace quelvo
