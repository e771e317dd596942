/*
 * Recognises one exact link and raises the flag the shell watches.
 */
#include "services/free_vpn/free_vpn_links.h"

#include <glib.h>

#include "services/startup/startup_seams.h"

namespace quelvo {

namespace {

bool freeLinkEmpty(const char* part) { return !part || !*part; }

}  // namespace

bool FreeVpnLinks::accepts(const std::string& link) {
  // Malformed text gives null, which is refused like any other link.
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool ok = scheme && g_ascii_strcasecmp(scheme, "quelvovpn") == 0 && host &&
                  g_ascii_strcasecmp(host, "free") == 0 && freeLinkEmpty(g_uri_get_path(uri)) &&
                  freeLinkEmpty(g_uri_get_userinfo(uri)) && g_uri_get_port(uri) == -1 &&
                  freeLinkEmpty(g_uri_get_query(uri)) && freeLinkEmpty(g_uri_get_fragment(uri));
  // The parts read above belong to uri, so the verdict is complete before it is released.
  g_uri_unref(uri);
  return ok;
}

bool FreeVpnLinks::consider(const std::string& link) {
  if (!accepts(link)) return false;
  pending().setValue(true);
  return true;
}

ValueNotifier<bool>& FreeVpnLinks::pending() { return startupSeams().freeVpnLinkPending; }

}  // namespace quelvo
