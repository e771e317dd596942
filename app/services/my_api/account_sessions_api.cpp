/*
 * Lists an account's signed-in sessions and signs them out over HTTP, returning replies and HTTP
 * errors alike as DataOrFailure values. The public static methods hand straight over to coroutines
 * in the unnamed namespace, which capture the account scope, send through ownedExchange and then
 * read the reply body. The list refreshes the token before it sends, while the two sign-outs send
 * first and refresh on a 401. Nothing is stored here between calls: the scope captured at the
 * start is passed along and tested around each send.
 */
#include "services/my_api/account_sessions_api.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

constexpr const char* kSessionsPath = "/account/sessions";

UserText keyed(std::string_view key) { return UserText::translated(std::string(key)); }

template <class T>
DataOrFailure<T> unauthorized(FailureCause cause = {}) {
  return DataOrFailure<T>::failure(keyed(TrKey("unauthorized_please_try_again")), std::move(cause));
}

// A missing or null "message" gives nullopt, which lets the callers fall back to their own text.
std::optional<UserText> bodyMessage(const nlohmann::json& body) {
  const nlohmann::json* message = jsonMember(withinJsonDepth(body), "message");
  if (!message || message->is_null()) return std::nullopt;
  return UserText::of(jsonText(*message));
}

// One exchange of the account of scope; an account that changed meanwhile is
// "unauthorized_please_try_again". The sign-out calls (refreshAfter401) refresh once after a 401
// and send again, a second 401 failing like a changed account, and show the backend's message
// of a refusal; the list shows the status text.
Task<DataOrFailure<HttpResponse>> ownedExchange(AccountRequestScope scope, std::string method,
                                                std::string path, bool refreshAfter401) {
  // The counter tells the first send (0) from the repeat after a refresh (1). A round ends in a
  // return unless a refresh has just succeeded, so there are at most two sends: the first 401
  // refreshes, the next one stops at the sending > 0 test.
  for (int sending = 0;; ++sending) {
    // Tested at the top of each round because the account may have changed while the refresh was
    // awaited.
    if (!scope.isCurrent()) co_return unauthorized<HttpResponse>();
    std::optional<HttpResponse> reply;
    // The error is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the 401 branch below has to await a refresh.
    std::exception_ptr error;
    try {
      // The options are built inside the loop, so the repeat makes its own instead of reusing
      // those the backend refused.
      Task<HttpResponse> request = MyAPI::_client().request(
          MyAPI::currentBase() + path, call_support::scopedBearerOptions(scope, method));
      reply = co_await request;
    } catch (const std::exception&) {
      error = std::current_exception();
    }
    if (reply) co_return DataOrFailure<HttpResponse>::data(std::move(*reply));
    const FailureCause cause = failureCauseOf(error);
    const HttpClientError* clientError = asHttpClientError(error);
    if (clientError == nullptr)
      co_return DataOrFailure<HttpResponse>::failure(UserText::of(call_support::errorText(error)),
                                                     cause);
    // This test comes before the status is looked at, so an error that belongs to a changed
    // account neither starts a refresh nor shows its own text.
    if (MyAPI::isSupersededCancel(*clientError) || !scope.isCurrent())
      co_return unauthorized<HttpResponse>(cause);
    const std::optional<int> status = clientError->status();
    if (status == 401 && refreshAfter401) {
      if (sending > 0) co_return unauthorized<HttpResponse>(cause);
      Task<RefreshOutcome> refreshing = call_support::refreshOnce();
      const RefreshOutcome refreshed = co_await refreshing;
      if (!refreshed.success)
        co_return DataOrFailure<HttpResponse>::failure(
            refreshed.message ? *refreshed.message : MyAPI::_getErrorMessage(401), cause);
      continue;
    }
    // Without a status there is no code to look a text up by, so the error itself is formatted.
    if (!status)
      co_return DataOrFailure<HttpResponse>::failure(MyAPI::formatErrorForUser(error), cause);
    std::optional<UserText> message;
    if (refreshAfter401 && clientError->response())
      message = bodyMessage(clientError->response()->data());
    co_return DataOrFailure<HttpResponse>::failure(
        message ? *message : MyAPI::_getErrorMessage(*status), cause);
  }
}

// A 2xx answer other than 200 fails with the backend's message.
template <class T>
std::optional<DataOrFailure<T>> refusedSuccess(const HttpResponse& reply) {
  if (reply.status == 200) return std::nullopt;
  const std::optional<UserText> message = bodyMessage(reply.data());
  return DataOrFailure<T>::failure(message ? *message : keyed(TrKey("unexpected_error")));
}

Task<DataOrFailure<std::vector<AccountSession>>> sessions() {
  using Result = DataOrFailure<std::vector<AccountSession>>;
  // Captured before the refresh is awaited. If the account changes during that wait, ownedExchange
  // finds the scope no longer current and sends nothing.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  Task<RefreshOutcome> refreshing = call_support::refreshOnce();
  const RefreshOutcome refreshed = co_await refreshing;
  if (!refreshed.success)
    co_return Result::failure(refreshed.message ? *refreshed.message
                                                : keyed(TrKey("unexpected_error")));
  Task<DataOrFailure<HttpResponse>> exchange = ownedExchange(scope, "GET", kSessionsPath, false);
  const DataOrFailure<HttpResponse> answer = co_await exchange;
  if (!answer.isSuccess()) co_return answer.as<std::vector<AccountSession>>();
  const HttpResponse& reply = *answer.value();
  const nlohmann::json& body = withinJsonDepth(reply.data());
  // Both [...] and {"data": [...]} are accepted as the list. Any other shape leaves the pointer
  // null and fails below, while an empty array is a success with no sessions.
  const nlohmann::json* list = body.is_array() ? &body : nullptr;
  if (const nlohmann::json* data = jsonMember(body, "data"); data && data->is_array()) list = data;
  if (reply.status != 200 || list == nullptr) {
    const std::optional<UserText> message = bodyMessage(body);
    co_return Result::failure(message ? *message : keyed(TrKey("unexpected_error")));
  }
  std::vector<AccountSession> out;
  // Entries that are not objects are skipped and do not fail the list: one object followed by the
  // number 5 gives one session.
  for (const auto& entry : *list)
    if (entry.is_object()) out.push_back(AccountSession::fromJson(entry));
  co_return Result::data(std::move(out));
}

Task<DataOrFailure<Nothing>> revokeOne(int64_t id) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  Task<DataOrFailure<HttpResponse>> exchange =
      ownedExchange(scope, "DELETE", std::string(kSessionsPath) + "/" + std::to_string(id), true);
  const DataOrFailure<HttpResponse> answer = co_await exchange;
  if (!answer.isSuccess()) co_return answer.as<Nothing>();
  if (auto refused = refusedSuccess<Nothing>(*answer.value())) co_return *refused;
  co_return DataOrFailure<Nothing>::data();
}

// The count is looked for at the top level first and then inside "data", so {"revoked": 3} and
// {"data": {"revoked": 3}} both give 3. A body without it gives 0: the sign-out still counts as a
// success.
int64_t revokedCount(const nlohmann::json& body) {
  const nlohmann::json* count = jsonMember(body, "revoked");
  if (!count) {
    if (const nlohmann::json* data = jsonMember(body, "data")) count = jsonMember(*data, "revoked");
  }
  if (!count) return 0;
  if (count->is_number_integer()) return count->get<int64_t>();
  // A count that is not a JSON integer is read through its text, and one that cannot be read as an
  // integer also becomes 0.
  return jsonInteger(nlohmann::json(jsonText(*count))).value_or(0);
}

Task<DataOrFailure<int64_t>> revokeOthers() {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  Task<DataOrFailure<HttpResponse>> exchange =
      ownedExchange(scope, "POST", std::string(kSessionsPath) + "/revoke-others", true);
  const DataOrFailure<HttpResponse> answer = co_await exchange;
  if (!answer.isSuccess()) co_return answer.as<int64_t>();
  if (auto refused = refusedSuccess<int64_t>(*answer.value())) co_return *refused;
  co_return DataOrFailure<int64_t>::data(revokedCount(withinJsonDepth(answer.value()->data())));
}

}  // namespace

Task<DataOrFailure<std::vector<AccountSession>>> AccountSessionsApi::getAccountSessions() {
  return sessions();
}

Task<DataOrFailure<Nothing>> AccountSessionsApi::revokeAccountSession(int64_t id) {
  return revokeOne(id);
}

Task<DataOrFailure<int64_t>> AccountSessionsApi::revokeOtherAccountSessions() {
  return revokeOthers();
}

}  // namespace quelvo
