#include "services/my_api/reconnect_hold_http_overrides.h"

#include "services/my_api/http/soup_transport.h"
#include "services/my_api/reconnect_hold_transport.h"

namespace quelvo {

void ReconnectHoldHttpOverrides::install() {
  auto previous = HttpOverrides::global();
  if (std::dynamic_pointer_cast<ReconnectHoldHttpOverrides>(previous)) return;
  HttpOverrides::setGlobal(std::make_shared<ReconnectHoldHttpOverrides>(std::move(previous)));
}

void ReconnectHoldHttpOverrides::uninstallForTest() {
  auto installed = std::dynamic_pointer_cast<ReconnectHoldHttpOverrides>(HttpOverrides::global());
  if (installed) HttpOverrides::setGlobal(installed->parent());
}

std::shared_ptr<HttpTransport> ReconnectHoldHttpOverrides::createTransport() {
  std::shared_ptr<HttpTransport> inner =
      parent_ ? parent_->createTransport() : std::make_shared<SoupTransport>();
  return std::make_shared<ReconnectHoldHttpClient>(std::move(inner));
}

}  // namespace quelvo
