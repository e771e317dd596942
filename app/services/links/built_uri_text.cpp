#include "services/links/built_uri_text.h"

namespace quelvo {

std::string builtUriText(GUriFlags flags, const char* scheme, const char* userinfo,
                         const char* host, int port, const char* path, const char* query,
                         const char* fragment) {
  GUri* built = g_uri_build(flags, scheme, userinfo, host, port, path, query, fragment);
  gchar* text = g_uri_to_string(built);
  std::string out(text);
  g_free(text);
  g_uri_unref(built);
  return out;
}

}  // namespace quelvo
