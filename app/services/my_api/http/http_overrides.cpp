/*
 * Keeps one process-wide override and uses it to make default transports, falling back to a new
 * SoupTransport.
 */
#include "services/my_api/http/http_overrides.h"

#include "services/my_api/http/soup_transport.h"

namespace quelvo {

namespace {
std::shared_ptr<HttpOverrides>& slot() {
  // Created on first use, so it is ready even when called during static initialization.
  static std::shared_ptr<HttpOverrides> overrides;
  return overrides;
}
}  // namespace

std::shared_ptr<HttpOverrides> HttpOverrides::global() { return slot(); }

void HttpOverrides::setGlobal(std::shared_ptr<HttpOverrides> overrides) {
  slot() = std::move(overrides);
}

std::shared_ptr<HttpTransport> createDefaultTransport() {
  // The local copy keeps the override alive during the call, even if setGlobal replaces it
  // meanwhile.
  if (auto o = slot()) return o->createTransport();
  return std::make_shared<SoupTransport>();
}

}  // namespace quelvo
