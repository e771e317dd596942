/*
 * Supplies the addresses the connection checks talk to, starting from built-in values and letting
 * environment variables replace them one group at a time. Lists are split at commas, and URLs must
 * also pass allowedUrl, so an unusable setting leaves the default URLs in place. current() hands
 * out one instance per process, which tests can set or drop.
 */
#include "services/connection_check/check_endpoints.h"

#include <glib.h>

#include <memory>

#include "services/my_api/endpoint_config.h"
#include "services/my_api/reconnect_hold.h"
#include "utils/environment_value.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

std::vector<std::string> checkEndpointsList(const std::string& text) {
  std::vector<std::string> out;
  gchar** parts = g_strsplit(text.c_str(), ",", -1);
  for (gchar** p = parts; *p != nullptr; ++p) {
    // g_strstrip works in place and returns the same pointer, so the single g_free below releases
    // the copy. Blank items are dropped: "a, ,b" gives "a" and "b".
    gchar* item = g_strstrip(g_strdup(*p));
    if (*item != '\0') out.emplace_back(item);
    g_free(item);
  }
  g_strfreev(parts);
  return out;
}

// Only usable URLs replace the built-in ones; a list with none keeps them.
std::vector<std::string> checkEndpointsUrls(const std::string& text) {
  std::vector<std::string> out;
  for (auto& url : checkEndpointsList(text))
    if (CheckEndpoints::allowedUrl(url)) out.push_back(std::move(url));
  return out;
}

}  // namespace

CheckEndpoints CheckEndpoints::builtIn() {
  CheckEndpoints e;
  e.traceUrls = {"https://1.1.1.1/cdn-cgi/trace", "https://1.0.0.1/cdn-cgi/trace"};
  // Three large outside services, one of them a public resolver's own name.
  e.dnsTestHosts = {"one.one.one.one", "dns.google", "www.wikipedia.org"};
  // The API host and mirror follow the endpoint configuration in force when this runs; the other
  // values are fixed.
  const EndpointConfig& config = EndpointConfig::current();
  e.apiHost = urlHost(config.api.primary);
  e.mirrorDomain = config.siteDomains().mirror;
  e.generate204Urls = {"https://www.gstatic.com/generate_204",
                       "https://cp.cloudflare.com/generate_204"};
  e.hotspotUrl = "https://captive.apple.com/hotspot-detect.html";
  e.hotspotBody = "Success";
  return e;
}

CheckEndpoints CheckEndpoints::fromEnvironment(
    const std::function<std::optional<std::string>(const char*)>& getenv) {
  // An empty function means the real process environment; tests can pass their own lookup.
  const auto env = getenv ? getenv : environmentValue;
  CheckEndpoints e = builtIn();
  if (auto v = env("QUELVO_CHECK_TRACE_URLS")) {
    auto urls = checkEndpointsUrls(*v);
    if (!urls.empty()) e.traceUrls = std::move(urls);
  }
  if (auto v = env("QUELVO_CHECK_DNS_HOSTS")) {
    auto hosts = checkEndpointsList(*v);
    if (!hosts.empty()) e.dnsTestHosts = std::move(hosts);
  }
  // The API host, then the mirror domain.
  if (auto v = env("QUELVO_CHECK_HOSTS")) {
    const auto hosts = checkEndpointsList(*v);
    if (!hosts.empty()) e.apiHost = hosts[0];
    // Setting the variable at all decides the mirror: "api.test" alone replaces the API host and
    // clears the mirror, and a list of blanks keeps the API host but still clears the mirror.
    e.mirrorDomain = hosts.size() > 1 ? hosts[1] : std::string();
  }
  if (auto v = env("QUELVO_CHECK_PORTAL_URLS")) {
    auto urls = checkEndpointsUrls(*v);
    if (!urls.empty()) e.generate204Urls = std::move(urls);
  }
  if (auto v = env("QUELVO_CHECK_HOTSPOT_URL")) {
    if (allowedUrl(*v)) e.hotspotUrl = *v;
  }
  return e;
}

const CheckEndpoints& CheckEndpoints::current() { return environmentInstance<CheckEndpoints>(); }

void CheckEndpoints::setCurrentForTest(CheckEndpoints endpoints) {
  setProcessInstance(std::move(endpoints));
}

void CheckEndpoints::resetForTest() { processSlot<CheckEndpoints>().reset(); }

bool CheckEndpoints::allowedUrl(const std::string& url) {
  const std::string host = urlHost(url);
  if (host.empty()) return false;
  if (url.rfind("https://", 0) == 0) return true;
  return url.rfind("http://", 0) == 0 && ReconnectHold::_isLoopback(host);
}

}  // namespace quelvo
