// MyAPI's reachability members: the drop of pooled connections, the start-up health check and
// the freshness refresh of the access token.
#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/my_api.h"
#include "services/my_api/success_envelope.h"
#include "services/my_api/token_freshness.h"

namespace quelvo {

namespace {
constexpr Logger kLog("API");
}  // namespace

std::optional<MonoTime>& TokenFreshness::lastRefreshStart() {
  static std::optional<MonoTime> last;
  return last;
}

void MyAPI::dropPooledConnections() {
  if (!_clientBuilt()) return;
  ApiEndpoint::dropPooledConnections(_client());
}

Task<DataOrFailure<Nothing>> MyAPI::healthCheck() {
  using Result = DataOrFailure<Nothing>;
  const std::string url = currentBase() + "/health";
  std::exception_ptr failure;
  try {
    const HttpResponse response = co_await _client().get(url, _options());
    if (response.status == 200 && response.json && saysSuccess(*response.json)) {
      co_return Result::data();
    }
    const std::string body = response.json ? response.json->dump() : response.text;
    co_return Result::failure(
        UserText::of(UserText::translated("unexpected_response").display() + " " + body));
  } catch (const HttpClientError& e) {
    if (e.response()) co_return Result::failure(_getErrorMessage(e.response()->status));
    failure = std::current_exception();
  } catch (const std::exception& e) {
    co_return Result::failure(UserText::of(e.what()));
  }
  co_return Result::failure(formatErrorForUser(failure));
}

Task<void> MyAPI::keepTokenFresh() {
  try {
    if (!_accessToken()) co_return;
    const auto expiry = accessTokenExpiry();
    if (!expiry) co_return;
    if (*expiry - scheduler().wallNow() > kTokenFreshnessLead) co_return;
    auto& last = TokenFreshness::lastRefreshStart();
    const MonoTime now = scheduler().now();
    if (last && now - *last < kTokenFreshnessPause) co_return;
    if (!ApiBackoff::instance().allow()) co_return;
    const auto refresh = hooks().session.refreshToken;
    if (!refresh) co_return;
    last = now;
    auto refreshed = refresh({});
    co_await refreshed;
  } catch (const std::exception& e) {
    kLog.debug("keeping the token fresh failed: {}", e.what());
  }
}

Subscription MyAPI::keepTokenFreshAfterBackoffResets() {
  return ApiBackoff::instance().changes().addListener([] {
    TokenFreshness::forget();
    if (auth()) spawn(keepTokenFresh(), "keepTokenFresh");
  });
}

}  // namespace quelvo
