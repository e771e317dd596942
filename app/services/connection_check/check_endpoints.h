#pragma once
// The public endpoints the connection checks reach besides the backend: the trace pair of a public
// DNS provider (by IP literal), the hosts a DNS test looks up, the API host and mirror domain the
// offline test resolves, and the captive-portal probes. Built-in defaults in this one place; for
// development and tests the environment replaces them ("QUELVO_CHECK_TRACE_URLS",
// "QUELVO_CHECK_DNS_HOSTS", "QUELVO_CHECK_HOSTS", "QUELVO_CHECK_PORTAL_URLS",
// "QUELVO_CHECK_HOTSPOT_URL"). A URL is used only over https, or over http on loopback.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

struct CheckEndpoints {
  std::vector<std::string> traceUrls;  // primary first
  std::vector<std::string> dnsTestHosts;
  std::string apiHost;       // the default API base's host
  std::string mirrorDomain;  // empty without a mirror
  std::vector<std::string> generate204Urls;
  std::string hotspotUrl;
  // The hotspot page's body when nothing stands in the way.
  std::string hotspotBody;

  static CheckEndpoints builtIn();
  static CheckEndpoints fromEnvironment(
      const std::function<std::optional<std::string>(const char* name)>& getenv = {});
  static const CheckEndpoints& current();
  static void setCurrentForTest(CheckEndpoints endpoints);
  static void resetForTest();
  static bool allowedUrl(const std::string& url);
};

}  // namespace quelvo
