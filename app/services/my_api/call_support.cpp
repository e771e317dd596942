#include "services/my_api/call_support.h"

#include <utility>

#include "foundation/cancellation.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_store.h"
#include "utils/exception_what.h"

namespace quelvo::call_support {

Task<RefreshOutcome> refreshOnce(std::function<bool()> isCurrent) {
  // A copy: the hook may be replaced while its refresh runs.
  if (const auto refresh = MyAPI::hooks().session.refreshToken) {
    if (!isCurrent) isCurrent = [] { return true; };
    Task<RefreshOutcome> refreshing = refresh(std::move(isCurrent));
    co_return co_await refreshing;
  }
  // Only a caller's own test: an absent one lets the refresh join one already in flight.
  RefreshTest test;
  if (isCurrent) test = RefreshTest([isCurrent]() -> std::optional<bool> { return isCurrent(); });
  Task<RefreshResult> refreshing = MyAPI::refreshToken(test);
  const RefreshResult result = co_await refreshing;
  co_return RefreshOutcome{.success = result.isSuccess(), .message = result.result.message()};
}

std::string errorText(const std::exception_ptr& error) { return exceptionWhat(error); }

Options scopedBearerOptions(const AccountRequestScope& scope, std::string method) {
  Options options;
  options.method = std::move(method);
  options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
  options.extra.set(request_flag::kAccountOwnerGuard,
                    RequestGuard([scope] { return scope.isCurrent(); }));
  return options;
}

Task<RefreshOutcome> refreshAfterRefused(const RequestPtr& sent, std::function<bool()> current) {
  const auto& session = MyAPI::hooks().session;
  const std::string sentAuthorization = sent ? MyAPI::_sentAuthorization(*sent) : std::string();
  if (session.alreadyRotatedSince && session.alreadyRotatedSince(sentAuthorization)) {
    co_return RefreshOutcome{true, std::nullopt};
  }
  if (!session.refreshToken) co_return RefreshOutcome{};
  auto refresh = session.refreshToken;  // the hook may be replaced while we wait
  co_return co_await refresh(std::move(current));
}

Task<HttpResponse> postJson(const std::string& path, const nlohmann::ordered_json& body,
                            Options options) {
  options.method = "POST";
  RequestBody raw = RequestBody::ofRaw(body.dump(), "application/json");
  return MyAPI::_client().request(MyAPI::currentBase() + path, std::move(options), std::move(raw));
}
Task<std::exception_ptr> deleteStoredSession(std::optional<std::string> access,
                                             std::optional<std::string> refresh) {
  std::exception_ptr error;
  try {
    // A refresh token that was never held in memory is still the stored pair's: the access
    // token alone keeps a newer session safe from this cleanup.
    if (!refresh) {
      Task<std::optional<std::string>> read = MyAPI::_session().read(kRefreshTokenKey);
      refresh = co_await read;
    }
    Task<void> cleanup = MyAPI::_session().deleteMatching(ExpectedSessionTokens{access, refresh});
    co_await cleanup;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  co_return error;
}

}  // namespace quelvo::call_support
