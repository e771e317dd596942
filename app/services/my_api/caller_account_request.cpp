// MyAPI::_callerAccountRequest: a request owned by the caller's account scope, with one token
// refresh and replay after a 401.
#include <nlohmann/json.hpp>

#include "services/my_api/api_pipeline.h"
#include "services/my_api/call_support.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {

// Sends at most twice: only a 401 on the first pass, with `retryAuth` set, leads to a refresh and
// a second pass. Whatever the second pass brings, another 401 included, goes straight to the
// caller.
Task<HttpResponse> MyAPI::_callerAccountRequest(std::string url, AccountRequestScope scope,
                                                CallerRequestArgs args) {
  const OwnerTest callerTest = args.isCurrent;
  // Ownership needs the scope to be current and the caller's own test not to say no; a missing
  // test, or one answering with an empty optional, counts as yes.
  const std::function<bool()> current = [scope, callerTest] {
    return scope.isCurrent() && (!callerTest || callerTest().value_or(true));
  };
  if (!current()) throw StateError(kAccountRequestSuperseded);

  // Later changes by the caller never reach the request; a body that cannot be encoded fails here.
  RequestBody body = args.data;
  if (args.data.json) body = RequestBody::ofJson(nlohmann::json::parse(args.data.json->dump()));

  for (int attempt = 0;; ++attempt) {
    if (!current()) throw StateError(kAccountRequestSuperseded);
    AccountOptionsArgs accountArgs;
    // Only the pass that may still be replayed carries the flag; on the second one nothing follows
    // here that could settle a 401.
    if (attempt == 0 && args.retryAuth) accountArgs.extra.setFlag(request_flag::kAuthRetryable);
    accountArgs.headers = args.headers;
    accountArgs.isCurrent = [current]() -> std::optional<bool> { return current(); };
    accountArgs.receiveTimeout = args.receiveTimeout;
    Options options = _accountOptions(scope, std::move(accountArgs));
    options.method = args.method;
    if (args.acceptHttpStatus) options.validateStatus = acceptEveryStatus;

    // After the try exactly one of the two holds a value, since an exception of another type
    // leaves the function.
    std::optional<HttpResponse> response;
    std::optional<HttpClientError> error;
    try {
      response = co_await _client().request(url, options, body, args.queryParameters);
    } catch (const HttpClientError& e) {
      error = e;
    }
    // The account may have changed while the request was suspended, so ownership is asked again
    // before a reply or an error is used; even a 200 is dropped then.
    if (!current()) throw StateError(kAccountRequestSuperseded);
    const bool firstTry = args.retryAuth && attempt == 0;
    if (response && !(firstTry && response->status == 401)) co_return std::move(*response);
    if (error && !(firstTry && error->status() == std::optional<int>(401))) throw *error;

    const RequestPtr sent = error ? error->request() : response->request;
    RefreshOutcome outcome;
    try {
      outcome = co_await call_support::refreshAfterRefused(sent, current);
    } catch (const std::exception&) {
      // A refresh that throws counts as one that failed, so the caller is given the original 401
      // and not the refresh's exception.
      outcome = RefreshOutcome{};
    }
    if (!current()) throw StateError(kAccountRequestSuperseded);
    if (outcome.success) continue;

    _finishDeferredAuthError(error ? &*error : nullptr, response ? &*response : nullptr);
    if (response) co_return std::move(*response);
    // With no response left to return, `error` must hold the refused request's 401.
    throw AccountRefreshFailed(*error, outcome.message);
  }
}

// Takes the request from the error first, then from the response, and does nothing when neither
// has one or its account is no longer current.
void MyAPI::_finishDeferredAuthError(const HttpClientError* error, const HttpResponse* response) {
  RequestPtr request = error ? error->request() : (response ? response->request : nullptr);
  if (!request || !_accountRequestIsCurrent(*request)) return;
  finishApiRequest(request, response, error);
}

}  // namespace quelvo
