/*
 * Fetches the account's transaction history and turns each reply or error into one answer for the
 * caller. The request is bound to an account scope, which is tested before sending and again after
 * each wait, so a list never reaches a caller whose account has changed. A first 401 leads to one
 * token refresh and one more attempt; other failures become a text for the user, with their cause
 * where an error was caught.
 */
#include "services/my_api/transactions_api.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

using TransactionsAnswer = DataOrFailure<std::vector<Transaction>>;

// The answer for a scope that no longer holds; the cause stays empty when no request error led
// here.
TransactionsAnswer transactionsStale(FailureCause cause = {}) {
  return TransactionsAnswer::failure(UserText::translated("unauthorized_please_try_again"),
                                     std::move(cause));
}

// A reply (of any status) read as the Part's answer: 200 with "status" "success" gives the list.
TransactionsAnswer transactionsRead(const HttpResponse& reply) {
  const nlohmann::json& body = withinJsonDepth(reply.data());
  // Malformed bodies are reported by throwing; transactionsHistory catches this and turns the text
  // into a failure.
  if (!body.is_object()) throw std::runtime_error("the transaction history is not an object");
  if (reply.status == 200 && saysSuccess(body)) {
    const nlohmann::json* data = jsonMember(body, "data");
    if (!data || !data->is_array()) throw std::runtime_error("the transaction list is missing");
    std::vector<Transaction> out;
    for (const auto& entry : *data) out.push_back(Transaction::fromJson(entry));
    return TransactionsAnswer::data(std::move(out));
  }
  // Also reached with status 200 when the body does not say success; the server's own message is
  // preferred over the general text.
  const nlohmann::json* message = jsonMember(body, "message");
  if (message && message->is_string())
    return TransactionsAnswer::failure(UserText::of(message->get<std::string>()));
  return TransactionsAnswer::failure(UserText::translated("unexpected_error"));
}

// The scope is taken by value, so the coroutine keeps its own copy across the waits.
Task<TransactionsAnswer> transactionsHistory(AccountRequestScope scope) {
  // Runs at most twice: only a 401 on sending 0 reaches the continue, so a second 401 ends as an
  // ordinary status failure.
  for (int sending = 0;; ++sending) {
    if (!scope.isCurrent()) co_return transactionsStale();
    std::optional<HttpResponse> reply;
    std::exception_ptr error;
    try {
      Task<HttpResponse> request =
          MyAPI::_client().request(MyAPI::currentBase() + kTransactionHistoryPath,
                                   call_support::scopedBearerOptions(scope, "GET"));
      reply = co_await request;
    } catch (const std::exception&) {
      error = std::current_exception();
    }
    if (reply) {
      if (!scope.isCurrent()) co_return transactionsStale();
      try {
        co_return transactionsRead(*reply);
      } catch (const std::exception& e) {
        co_return TransactionsAnswer::failure(UserText::of(e.what()));
      }
    }
    // No reply means the handler above ran, so error is set here.
    const FailureCause cause = failureCauseOf(error);
    const HttpClientError* clientError = asHttpClientError(error);
    if (clientError == nullptr)
      co_return TransactionsAnswer::failure(UserText::of(call_support::errorText(error)), cause);
    // Tested before the status, so a request cancelled because the account changed is not shown as
    // a network error and starts no refresh.
    if (MyAPI::isSupersededCancel(*clientError) || !scope.isCurrent())
      co_return transactionsStale(cause);
    const std::optional<int> status = clientError->status();
    if (status == 401 && sending == 0) {
      Task<RefreshOutcome> refreshing = call_support::refreshOnce();
      const RefreshOutcome refreshed = co_await refreshing;
      if (!scope.isCurrent()) co_return transactionsStale(cause);
      // The refresh's own message explains the failure best; the general 401 text stands in when
      // it has none.
      if (!refreshed.success)
        co_return TransactionsAnswer::failure(
            refreshed.message ? *refreshed.message : MyAPI::_getErrorMessage(401), cause);
      continue;
    }
    if (!status) co_return TransactionsAnswer::failure(MyAPI::formatErrorForUser(error), cause);
    co_return TransactionsAnswer::failure(MyAPI::_getErrorMessage(*status), cause);
  }
}

}  // namespace

Task<TransactionsAnswer> TransactionsApi::getTransactionHistory(
    std::optional<AccountRequestScope> accountScope) {
  // Without a scope from the caller, the account current at the time of the call is pinned, before
  // the request starts.
  return transactionsHistory(accountScope ? *accountScope : MyAPI::captureAccountRequestScope());
}

}  // namespace quelvo
