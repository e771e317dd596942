// The access token is refreshed before an owned request when it is about to lapse, so the request
// does not go out with a token the backend refuses a moment later.
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

constexpr auto kFreshnessMargin = std::chrono::seconds(60);

void requireCurrent(const RefreshTest& isCurrent) {
  if (!isCurrent.holds()) throw StateError(kAccountRequestSuperseded);
}

}  // namespace

Task<void> MyAPI::ensureFreshToken(RefreshTest isCurrent) {
  requireCurrent(isCurrent);
  if (!_accessToken()) co_return;
  const auto expiry = accessTokenExpiry();
  if (!expiry || *expiry > scheduler().wallNow() + kFreshnessMargin) co_return;
  auto refreshing = refreshToken(isCurrent);
  (void)co_await refreshing;
  requireCurrent(isCurrent);
}

}  // namespace quelvo
