/*
 * Splits an incoming link into scheme, host, path segments and query with GLib, and answers
 * questions about those parts. parse() keeps the query undecoded; it is decoded anew whenever a
 * value is asked for. Results are copies, since the GLib objects are freed before the functions
 * that use them return.
 */
#include "services/links/incoming_link_uri.h"

#include <glib.h>

#include "models/lenient_text.h"
#include "services/my_api/endpoint_config.h"

namespace quelvo {
namespace {

std::string incomingUriText(const char* text) { return text ? std::string(text) : std::string(); }

// Splitting comes before decoding, so an escaped slash stays inside its segment: "/gift//a%2Fb/"
// gives "gift" and "a/b". A segment whose escapes cannot be decoded is kept as written.
std::vector<std::string> incomingUriSegments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) {
      const std::string raw = path.substr(start, end - start);
      char* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
      out.push_back(decoded ? std::string(decoded) : raw);
      g_free(decoded);
    }
    start = end + 1;
  }
  return out;
}

// Form rules turn "+" into a space. The caller owns the table, and the table owns the strings
// looked up in it.
GHashTable* incomingQueryTable(std::string_view query) {
  const std::string text(query);
  return g_uri_parse_params(text.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
}

}  // namespace

std::optional<IncomingLinkUri> IncomingLinkUri::parse(std::string_view text) {
  const std::string owned(text);
  // A NUL inside would cut the text short for GUri: such text is no link.
  if (owned.find('\0') != std::string::npos) return std::nullopt;
  GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  if (!g_uri_get_scheme(uri)) {
    g_uri_unref(uri);
    return std::nullopt;
  }
  IncomingLinkUri out;
  out.scheme = lowerAscii(incomingUriText(g_uri_get_scheme(uri)));
  out.host = lowerAscii(incomingUriText(g_uri_get_host(uri)));
  out.segments = incomingUriSegments(incomingUriText(g_uri_get_path(uri)));
  if (const char* query = g_uri_get_query(uri)) out.query = std::string(query);
  g_uri_unref(uri);
  return out;
}

bool IncomingLinkUri::isSiteLink() const {
  if (scheme != "https" && scheme != "http") return false;
  for (const auto& site : EndpointConfig::current().siteHosts())
    if (lowerAscii(site) == host) return true;
  return false;
}

bool IncomingLinkUri::isOurs() const { return isSiteLink() || scheme == "quelvovpn"; }

std::optional<std::string> IncomingLinkUri::queryValue(std::string_view name) const {
  if (!query) return std::nullopt;
  return incomingQueryValue(*query, name);
}

std::optional<std::string> IncomingLinkUri::kindValue(std::string_view kind) const {
  if (scheme == "quelvovpn" && host == kind && segments.size() == 1) return segments[0];
  if (segments.size() == 2 && segments[0] == kind) return segments[1];
  return std::nullopt;
}

std::optional<std::string> boundedLinkText(std::optional<std::string_view> text, size_t limit) {
  if (!text) return std::nullopt;
  std::string trimmed = trimText(*text);
  // The limit is inclusive and applies after trimming: with a limit of 4, " abcd " passes.
  if (trimmed.empty() || trimmed.size() > limit) return std::nullopt;
  return trimmed;
}

std::optional<std::string> incomingQueryValue(std::string_view query, std::string_view name) {
  if (query.find('\0') != std::string_view::npos) return std::nullopt;
  GHashTable* params = incomingQueryTable(query);
  // One bad pair spoils the whole query: in "a=1&b" the "b" has no "=", so not even "a" is found.
  if (!params) return std::nullopt;
  std::optional<std::string> out;
  const std::string key(name);
  if (const auto* value = static_cast<const char*>(g_hash_table_lookup(params, key.c_str())))
    out = std::string(value);
  g_hash_table_unref(params);
  return out;
}

bool incomingQueryWellFormed(std::string_view query) {
  if (query.find('\0') != std::string_view::npos) return false;
  GHashTable* params = incomingQueryTable(query);
  if (!params) return false;
  g_hash_table_unref(params);
  return true;
}

}  // namespace quelvo
