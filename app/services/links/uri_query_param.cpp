/*
 * Reads a parsed link's query either by one name or as an ordered list. In the lookup a repeated
 * name gives its last value and one bad pair voids the query; the list keeps repeats and the pairs
 * before the bad one.
 */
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

UriQueryPairs uriQueryPairs(GUri* uri) {
  UriQueryPairs out;
  const char* query = g_uri_get_query(uri);
  if (query == nullptr || *query == '\0') return out;
  GUriParamsIter iter;
  g_uri_params_iter_init(&iter, query, -1, "&", G_URI_PARAMS_NONE);
  char* key = nullptr;
  char* value = nullptr;
  GError* error = nullptr;
  while (g_uri_params_iter_next(&iter, &key, &value, &error)) {
    out.pairs.emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
    g_free(key);
    g_free(value);
    key = value = nullptr;
  }
  // The loop stops both at the end of the query and on a failure; error tells them apart.
  if (error != nullptr) {
    out.complete = false;
    g_error_free(error);
  }
  return out;
}

}  // namespace quelvo
