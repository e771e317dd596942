#include "features/nopay/doors/nopay_door_trust.h"

#include <glib.h>

#include "features/nopay/nopay_config.h"
#include "localization/text_case.h"
#include "services/my_api/mirror_pins.h"

namespace quelvo {

namespace {

// The base is "https://H[:443]/__api/api" with at most one trailing "/", no user information,
// no query (not even "?") and an empty fragment.
bool nopayDoorTrustBaseOk(const std::string& base, const std::string& host) {
  GUri* uri = g_uri_parse(base.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  const auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
  const std::string scheme = lowerAscii(text(g_uri_get_scheme(uri)));
  const bool userinfo = g_uri_get_userinfo(uri) != nullptr;
  const std::string uriHost = lowerAscii(text(g_uri_get_host(uri)));
  const int port = g_uri_get_port(uri);
  std::string path = text(g_uri_get_path(uri));
  const bool query = g_uri_get_query(uri) != nullptr;
  const std::string fragment = text(g_uri_get_fragment(uri));
  g_uri_unref(uri);
  if (scheme != "https" || userinfo || query || !fragment.empty()) return false;
  if (uriHost != host || (port != -1 && port != 443)) return false;
  if (!path.empty() && path.back() == '/') path.pop_back();
  // GLib keeps a bare "?" out of the query; the text itself must not hold one.
  return path == "/__api/api" && base.find('?') == std::string::npos;
}

}  // namespace

NopayDoorTrust::NopayDoorTrust(std::vector<std::string> domains)
    : domains_(domains.empty() ? NopayConfig::current().doorDomains : std::move(domains)) {}

bool NopayDoorTrust::isTrusted(const Door& door) const {
  const std::string host = lowerAscii(door.host);
  for (size_t i = 0; i < domains_.size(); ++i) {
    const std::string suffix = "." + domains_[i];
    if (host.size() <= suffix.size() || !host.ends_with(suffix)) continue;
    const std::string label = host.substr(0, host.size() - suffix.size());
    if (i == 1 && label == "api") return false;
    if (!isSingleDnsLabel(label)) return false;
    return nopayDoorTrustBaseOk(door.base, host);
  }
  return false;
}

}  // namespace quelvo
