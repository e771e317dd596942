/*
 * Splits a link with GLib into scheme, host, path segments and the change_ip value, and answers
 * each question from those parts. A link that GLib cannot parse has no parts, so every answer is
 * no. Nothing is opened here.
 */
#include "services/notifications/notice_links.h"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "foundation/regex.h"
#include "localization/text_case.h"
#include "services/links/uri_query_param.h"
#include "services/my_api/endpoint_config.h"
#include "services/notifications/notice_text.h"

namespace quelvo {
namespace {

// Scheme and host are lower-cased; the segments keep their case and are compared exactly.
struct NoticeLinkParts {
  std::string scheme, host;
  std::vector<std::string> segments;
  std::optional<std::string> changeIp;
};

// GLib returns null for a part the link lacks, such as the host of a mailto link; it becomes "".
std::string noticeLinkLower(const char* text) { return lowerAscii(text != nullptr ? text : ""); }

std::optional<NoticeLinkParts> noticeLinkParse(const std::string& link) {
  GError* error = nullptr;
  // The query stays percent-encoded, so an escaped "&" inside a value is not taken for a
  // separator.
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_ENCODED_QUERY, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  NoticeLinkParts parts;
  parts.scheme = noticeLinkLower(g_uri_get_scheme(uri));
  parts.host = noticeLinkLower(g_uri_get_host(uri));
  gchar** segments = g_strsplit(g_uri_get_path(uri), "/", -1);
  for (gchar** s = segments; *s != nullptr; ++s) {
    // Empty segments are dropped, so "/en//account-page/active-services/" gives en, account-page
    // and active-services.
    if (**s != '\0') parts.segments.emplace_back(*s);
  }
  g_strfreev(segments);
  parts.changeIp = uriQueryParam(uri, "change_ip");
  g_uri_unref(uri);
  return parts;
}

}  // namespace

bool isBuyMoreLink(const std::string& link) {
  const auto parts = noticeLinkParse(link);
  return parts && parts->scheme == "quelvovpn" && parts->host == "buy";
}

std::optional<std::string> changeIpLinkTarget(const std::string& link) {
  const auto parts = noticeLinkParse(link);
  if (!parts || (parts->scheme != "https" && parts->scheme != "http")) return std::nullopt;
  const auto hosts = EndpointConfig::current().siteHosts();
  if (std::find(hosts.begin(), hosts.end(), parts->host) == hosts.end()) return std::nullopt;
  const auto& s = parts->segments;
  // Only the last two segments count, which lets a language prefix stand before them.
  if (s.size() < 2 || s[s.size() - 2] != "account-page" || s.back() != "active-services")
    return std::nullopt;
  const std::string value = noticeTrim(parts->changeIp.value_or(""));
  // One to 19 digits without a leading zero: 42 passes, 0 and 042 do not.
  static const Regex serviceIdShape = Regex::compile("^[1-9][0-9]{0,18}$").value();
  if (value == "auto" || serviceIdShape.matches(value)) return value;
  return std::nullopt;
}

bool noticeLinkMayOpen(const std::string& link) {
  const auto parts = noticeLinkParse(link);
  return parts && (parts->scheme == "https" || parts->scheme == "http" || parts->scheme == "ftp");
}

}  // namespace quelvo
