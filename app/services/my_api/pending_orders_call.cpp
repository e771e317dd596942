// PendingOrdersApi::getPendingOrders: the account's unpaid orders, owned by the account revision
// the caller expects.
#include <glib.h>

#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_support.h"
#include "services/my_api/pending_orders_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

using PendingOrdersCallResult = DataOrFailure<std::vector<PendingOrder>>;

// Built with expected() and no cause, since a change of account is not an error of the request;
// the code identifies it.
PendingOrdersCallResult pendingOrdersCallSuperseded() {
  return PendingOrdersCallResult::expected(
      UserText::translated(std::string(TrKey("account_superseded"))), kAccountSuperseded);
}

std::string queryComponent(const std::string& text) {
  // Percent-encodes "&", "=" and "#" among others, so the text stays a single query value: "a&b"
  // becomes "a%26b". The returned buffer is owned here and freed after the copy.
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

// Not a JSON object where the envelope should be.
class PendingOrdersFormatError : public std::runtime_error {
 public:
  PendingOrdersFormatError() : std::runtime_error("Invalid pending orders response") {}
};

// The try block fills either result or error; the part after it maps the error to an answer, so
// callers get a value even when the request throws.
Task<PendingOrdersCallResult> pendingOrdersCall(PendingOrdersArgs args) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope(args.expectedAccountRevision);
  if (!scope.isCurrent()) co_return pendingOrdersCallSuperseded();
  std::string url = MyAPI::currentBase() + "/orders/pending";
  if (args.lang) url += "?lang=" + queryComponent(*args.lang);

  std::optional<PendingOrdersCallResult> result;
  std::exception_ptr error;
  try {
    auto sent = PendingOrdersApi::_pendingOrdersRequest(scope, url, args.retryAuth);
    const HttpResponse response = co_await sent;
    // Ownership is checked again after the wait, so orders fetched for an earlier account are not
    // handed out.
    scope.requireCurrent();
    const nlohmann::json& body = response.data();
    if (!body.is_object()) throw PendingOrdersFormatError();
    // The null default makes a missing "status" compare unequal instead of throwing. value()
    // itself throws on anything but an object, which the check above rules out.
    if (response.status == 200 && body.value("status", nlohmann::json()) == "success") {
      std::vector<PendingOrder> orders;
      // Success without a "data" array means no orders, and the list stays empty.
      if (body.contains("data") && body["data"].is_array()) {
        for (const auto& entry : body["data"]) {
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
  if (result) co_return std::move(*result);
  // A StateError from the request also arrives as a stored exception; this check turns it into the
  // superseded answer.
  if (!scope.isCurrent()) co_return pendingOrdersCallSuperseded();
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    co_return PendingOrdersCallResult::expected(
        e.message ? *e.message
                  : UserText::translated(std::string(TrKey("unauthorized_please_try_again"))));
  } catch (const HttpClientError&) {
    co_return PendingOrdersCallResult::expected(MyAPI::formatErrorForUser(error));
  } catch (...) {
    // Takes the remaining exceptions, among them the format error above and failures while parsing
    // an order.
    co_return PendingOrdersCallResult::failure(
        UserText::translated(std::string(TrKey("unexpected_error"))), failureCauseOf(error));
  }
}

}  // namespace

// Sends the request at most twice: a first 401 leads to one token refresh and a second attempt,
// and a second 401 is thrown to the caller. Ownership is checked around each wait, so neither a
// refresh nor a retry runs for an account that has been replaced.
Task<HttpResponse> PendingOrdersApi::_pendingOrdersRequest(AccountRequestScope scope,
                                                           std::string url, bool retryAuth) {
  bool refreshed = false;
  while (true) {
    if (!scope.isCurrent()) throw StateError(kAccountRequestSuperseded);
    // Carries the error out of the handler, because co_await is not allowed inside a catch block
    // and the refresh has to be awaited.
    std::optional<HttpClientError> error;
    try {
      // Options are built anew in each round, so the second attempt does not reuse those from
      // before the refresh.
      auto sent = MyAPI::_client().request(url, MyAPI::_accountOptions(scope));
      HttpResponse response = co_await sent;
      scope.requireCurrent();
      co_return response;
    } catch (const HttpClientError& e) {
      error = e;
    }
    if (!scope.isCurrent()) throw StateError(kAccountRequestSuperseded);
    // Anything but a first 401 with retryAuth set goes straight to the caller. error holds a value
    // here, as the success path has already returned.
    if (!(retryAuth && error->status() == std::optional<int>(401) && !refreshed)) throw *error;
    refreshed = true;
    Task<RefreshOutcome> refreshing = call_support::refreshOnce();
    const RefreshOutcome outcome = co_await refreshing;
    if (!scope.isCurrent()) throw StateError(kAccountRequestSuperseded);
    // Keeps the original 401 together with the refresh's message, so that pendingOrdersCall can
    // choose its text.
    if (!outcome.success) throw AccountRefreshFailed(*error, outcome.message);
  }
}

Task<DataOrFailure<std::vector<PendingOrder>>> PendingOrdersApi::getPendingOrders(
    PendingOrdersArgs args) {
  return pendingOrdersCall(std::move(args));
}

}  // namespace quelvo
