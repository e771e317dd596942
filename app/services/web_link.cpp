/*
 * Parses the text with GLib and judges its parts; text that does not parse is no web link.
 */
#include "services/web_link.h"

#include <glib.h>

namespace quelvo {

bool isWebLink(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool ok =
      scheme != nullptr &&
      (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0) &&
      host != nullptr && *host != '\0' && g_uri_get_userinfo(uri) == nullptr;
  // Released only after the checks, since scheme and host point into uri.
  g_uri_unref(uri);
  return ok;
}

}  // namespace quelvo
