#include "services/my_api/api_startup_seams.h"

#include "services/my_api/api_backoff.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_api/reconnect_hold_http_overrides.h"
#include "services/my_api/site_endpoint.h"
#include "services/my_api/tls_trust_anchors.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

void installApiHooks() {
  ApiEndpoint::installHooks();
  ReconnectHold::installHooks();
  MyAPI::installSession();
}

Task<void> selectSiteEndpoint() {
  Task<std::string> selecting = SiteEndpoint::select();
  co_await selecting;
}

Task<void> selectApiEndpoint() { (void)co_await ApiEndpoint::select(); }

Task<std::optional<std::string>> healthCheck() {
  auto result = co_await MyAPI::healthCheck();
  if (result.isSuccess()) co_return std::nullopt;
  co_return result.message() ? result.message()->display() : std::string("unknown");
}

Task<std::optional<std::string>> refreshToken() {
  auto result = co_await MyAPI::refreshToken();
  if (!result.result.message()) co_return std::nullopt;
  co_return result.result.message()->display();
}

}  // namespace

void installApiStartupSeams() {
  auto& s = startupSeams();
  s.installReconnectHoldOverrides.install([] { ReconnectHoldHttpOverrides::install(); });
  s.installApiHooks.install(installApiHooks);
  s.installTrustAnchors.install([] { TlsTrustAnchors::installIntoDefaultContext(); });
  s.apiEndpointRestore.install([] { return ApiEndpoint::restore(); });
  s.apiEndpointSelect.install(selectApiEndpoint);
  s.siteEndpointRestore.install(&SiteEndpoint::restore);
  s.installSiteBaseSource.install([] { SiteEndpoint::setServerBaseSource(&MyAPI::fetchSiteBase); });
  s.siteEndpointSelect.install(selectSiteEndpoint);
  s.siteEndpointForgetChoice.install(&SiteEndpoint::forgetChoiceTimes);
  s.restoreSession.install(&MyAPI::restoreSession);
  s.settleKestrixAlwaysOnForgetDebt.install(&KestrixApi::settleKestrixAlwaysOnForgetDebt);
  s.resetApiBackoff.install([](std::string reason) { ApiBackoff::instance().reset(reason); });
  s.keepTokenFreshAfterBackoffResets.install(
      [] { return MyAPI::keepTokenFreshAfterBackoffResets(); });
  s.healthCheck.install(healthCheck);
  s.refreshToken.install(refreshToken);
}

}  // namespace quelvo
