#pragma once
// The decoded query parameters of a URL (what a fake browser reads off a sign-in link).
#include <glib.h>

#include <map>
#include <string>

namespace quelvo::testing {

inline std::map<std::string, std::string> queryOf(const std::string& url) {
  std::map<std::string, std::string> out;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return out;
  if (const char* query = g_uri_get_query(uri)) {
    if (GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr)) {
      GHashTableIter it;
      gpointer k, v;
      g_hash_table_iter_init(&it, params);
      while (g_hash_table_iter_next(&it, &k, &v))
        out[static_cast<char*>(k)] = static_cast<char*>(v);
      g_hash_table_unref(params);
    }
  }
  g_uri_unref(uri);
  return out;
}

}  // namespace quelvo::testing
