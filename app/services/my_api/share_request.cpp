/*
 * Runs one share request from sending to a parsed body or a failure, and holds it to the account
 * it began for. _shareExchange binds that account's scope while the caller's send function runs;
 * _shareAuth, called inside that function, picks the scope up and attaches it as a guard beside
 * the current token. After each wait the scope is tested again before the outcome is used. A
 * raised 401 leads to one refresh and one repeat under the same scope, and other refusals are
 * turned into text by refusalMessage.
 */
#include "services/my_api/share_request.h"

#include "foundation/context.h"
#include "foundation/json_util.h"
#include "services/my_api/call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

// The account a share exchange began for: every send of the exchange (the repeat included)
// carries its guard, so a request begun for one account never goes out with another's token.
const TaskLocal<AccountRequestScope> kShareRequestScope;

bool shareScopeHolds(const AccountRequestScope& scope) { return scope.isCurrentNativeSession(); }

DataOrFailure<Nothing> shareSuperseded(FailureCause cause = {}) {
  return DataOrFailure<Nothing>::failure(UserText::translated("unauthorized_please_try_again"),
                                         std::move(cause));
}

DataOrFailure<Nothing> failed(UserText message, FailureCause cause = {}) {
  return DataOrFailure<Nothing>::failure(std::move(message), std::move(cause));
}

// The first source that has a text wins: the caller's function, then the body's "message", then
// the general text for the status. A claim refused with 410 shows "accept_expired" whatever the
// body says; a 500 with {"message": "Busy"} shows "Busy", and with a null message the general text
// for 500.
UserText refusalMessage(int status, const std::optional<nlohmann::json>& body,
                        const ShareStatusFailure& statusFailure) {
  if (statusFailure) {
    if (auto text = statusFailure(status, body)) return *text;
  }
  if (body) {
    if (const nlohmann::json* message = jsonMember(*body, "message");
        message && !message->is_null())
      return UserText::of(jsonText(*message));
  }
  return MyAPI::_getErrorMessage(status);
}

}  // namespace

std::optional<nlohmann::json> ShareApi::_shareBody(const nlohmann::json& body) {
  const nlohmann::json& bounded = withinJsonDepth(body);
  if (!bounded.is_object()) return std::nullopt;
  // {"data": {"id": 7}} yields {"id": 7}, while {"data": [1]} is returned whole because its "data"
  // is no object. A bare array yields nothing.
  if (const nlohmann::json* data = jsonMember(bounded, "data"); data && data->is_object())
    return *data;
  return bounded;
}

Task<DataOrFailure<Nothing>> ShareApi::_shareDelete(std::string path) {
  ShareSend send = [path = std::move(path)]() {
    Options options = _shareAuth();
    options.method = "DELETE";
    return MyAPI::_client().request(MyAPI::currentBase() + path, std::move(options));
  };
  ShareParse<Nothing> ignore = [](const std::optional<nlohmann::json>&) { return Nothing{}; };
  Task<DataOrFailure<Nothing>> request = _shareRequest<Nothing>(std::move(send), std::move(ignore));
  co_return co_await request;
}

Options ShareApi::_shareAuth() {
  Options options;
  // Signed out the request still goes without the header; the backend's 401 takes the refresh.
  if (const auto& token = MyAPI::_accessToken())
    options.headers.set("Authorization", "Bearer " + *token);
  // The scope is found only while _shareExchange has it bound. Called outside an exchange, this
  // returns options without the guard.
  if (auto scope = kShareRequestScope.get()) {
    options.extra.set(request_flag::kAccountOwnerGuard,
                      RequestGuard([scope = *scope] { return shareScopeHolds(scope); }));
  }
  return options;
}

Task<ShareExchange> ShareApi::_shareExchange(ShareSend send, ShareStatusFailure statusFailure,
                                             bool retried) {
  // A repeat keeps the scope its first send was made under.
  std::optional<AccountRequestScope> bound = kShareRequestScope.get();
  // A first send takes the account of this moment. A repeat must not do so, since the account may
  // have changed during the refresh.
  const AccountRequestScope scope = retried && bound ? *bound : MyAPI::captureAccountRequestScope();
  std::optional<HttpResponse> reply;
  std::exception_ptr error;
  try {
    std::optional<Task<HttpResponse>> sending;
    {
      // The binding needs to cover only the call of send(), where _shareAuth reads it; it ends
      // before the wait.
      const ContextScope binding = kShareRequestScope.bind(scope);
      sending.emplace(send());
    }
    reply = co_await *sending;
  } catch (const std::exception&) {
    // The exception is kept for later because C++ forbids co_await inside a catch handler, and the
    // refresh below has to wait.
    error = std::current_exception();
  }
  // Tested before reply and error alike, so even a 200 is dropped when the account changed while
  // it was under way.
  if (!shareScopeHolds(scope)) co_return ShareExchange{{}, shareSuperseded(failureCauseOf(error))};
  if (reply) {
    std::optional<nlohmann::json> body = _shareBody(reply->data());
    // Any status that arrives as a reply is settled here; the refresh is reached only through a
    // raised error.
    if (reply->status >= 200 && reply->status <= 299) co_return ShareExchange{std::move(body), {}};
    co_return ShareExchange{{}, failed(refusalMessage(reply->status, body, statusFailure))};
  }
  const HttpClientError* clientError = asHttpClientError(error);
  if (clientError == nullptr) {
    co_return ShareExchange{
        {}, failed(UserText::of(call_support::errorText(error)), failureCauseOf(error))};
  }
  const std::optional<int> status = clientError->status();
  std::optional<nlohmann::json> body;
  if (clientError->response()) body = _shareBody(clientError->response()->data());
  // `retried` limits the recursion: a second 401 goes on to the refusal text at the end.
  if (status == 401 && !retried) {
    Task<RefreshOutcome> refreshing =
        call_support::refreshOnce([scope] { return shareScopeHolds(scope); });
    const RefreshOutcome refreshed = co_await refreshing;
    // The refresh is another wait, so the account is tested again before anything is repeated.
    if (!shareScopeHolds(scope))
      co_return ShareExchange{{}, shareSuperseded(failureCauseOf(error))};
    if (refreshed.success) {
      std::optional<Task<ShareExchange>> again;
      {
        // The repeat looks this scope up instead of capturing its own, so it has to be created
        // while the scope is bound.
        const ContextScope binding = kShareRequestScope.bind(scope);
        again.emplace(_shareExchange(send, statusFailure, true));
      }
      co_return co_await *again;
    }
    co_return ShareExchange{
        {},
        failed(refreshed.message ? *refreshed.message : MyAPI::_getErrorMessage(401),
               failureCauseOf(error))};
  }
  // Without a status there is nothing for refusalMessage to look up, so the text is made from the
  // error itself.
  if (!status)
    co_return ShareExchange{{}, failed(MyAPI::formatErrorForUser(error), failureCauseOf(error))};
  co_return ShareExchange{
      {}, failed(refusalMessage(*status, body, statusFailure), failureCauseOf(error))};
}

}  // namespace quelvo
