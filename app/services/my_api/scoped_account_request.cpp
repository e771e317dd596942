/*
 * Runs a request in a loop that allows one token refresh, and checks the scope before sending and
 * again after a reply, a client error or the refresh, so a result fetched for a superseded account
 * is not returned.
 */
#include "services/my_api/scoped_account_request.h"

#include <optional>

#include "services/my_api/call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {

Task<HttpResponse> scopedAccountRequest(AccountRequestScope scope,
                                        std::function<Task<HttpResponse>()> send, bool retryAuth) {
  bool refreshed = false;
  while (true) {
    if (!scope.isCurrent()) throw StateError(kAccountRequestSuperseded);
    // Kept as a copy outside the handler because C++ forbids co_await in a catch block, and the
    // refresh has to be awaited.
    std::optional<HttpClientError> error;
    try {
      Task<HttpResponse> sent = send();
      HttpResponse response = co_await sent;
      scope.requireCurrent();
      co_return response;
    } catch (const HttpClientError& e) {
      error = e;
    }
    if (!scope.isCurrent()) throw StateError(kAccountRequestSuperseded);
    if (!(retryAuth && error->status() == std::optional<int>(401) && !refreshed)) throw *error;
    refreshed = true;
    Task<RefreshOutcome> refreshing = call_support::refreshOnce();
    const RefreshOutcome outcome = co_await refreshing;
    if (!scope.isCurrent()) throw StateError(kAccountRequestSuperseded);
    if (!outcome.success) throw AccountRefreshFailed(*error, outcome.message);
  }
}

}  // namespace quelvo
