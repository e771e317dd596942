#include "services/links/built_uri_text.h"

namespace quelvo {

std::string builtUriText(GUriFlags flags, const char* scheme, const char* userinfo,
                         const char* host, int port, const char* path, const char* query,
                         const char* fragment) {
  // GLib refuses (and answers no text for) a path that does not start with "/" after a host.
  if (host != nullptr && path != nullptr && *path != '\0' && *path != '/') return {};
  GUri* built = g_uri_build(flags, scheme, userinfo, host, port, path, query, fragment);
  gchar* text = g_uri_to_string(built);
  std::string out = text != nullptr ? std::string(text) : std::string();
  g_free(text);
  g_uri_unref(built);
  return out;
}

}  // namespace quelvo
