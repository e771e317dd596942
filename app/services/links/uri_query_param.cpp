#include "services/links/uri_query_param.h"

namespace quelvo {

std::optional<std::string> uriQueryParam(GUri* uri, const char* name) {
  const char* query = g_uri_get_query(uri);
  if (!query) return std::nullopt;
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!params) return std::nullopt;
  std::optional<std::string> value;
  if (const auto* found = static_cast<const char*>(g_hash_table_lookup(params, name)))
    value = found;
  g_hash_table_unref(params);
  return value;
}

}  // namespace quelvo
