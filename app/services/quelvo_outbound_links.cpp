/*
 * Rewrites main-site links to the host SiteEndpoint currently picks and hands URLs to the platform
 * launcher. launchUrl filters the text, calls resolve and opens the result; resolve lets only
 * main-site page links reach the host swap and returns other input as it came. The account last
 * seen is kept between calls, so SiteEndpoint hears of a changed account before it is asked for a
 * base. Both functions suspend, so launchUrl compares the account again after the wait.
 */
#include "services/quelvo_outbound_links.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "channels/plugin_registry.h"
#include "localization/text_case.h"
#include "platform/link_schemes.h"
#include "platform/url_launcher.h"
#include "services/links/built_uri_text.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/my_api.h"
#include "services/my_api/site_endpoint.h"

namespace quelvo {
namespace {

// A change in either the revision or the token owner counts as another account.
struct SeenAccount {
  int64_t revision = 0;
  std::string owner;
};

// Empty until resolve first handles a main-site link; empty counts as a changed account.
std::optional<SeenAccount>& seen() {
  static std::optional<SeenAccount> pair;
  return pair;
}

SeenAccount currentAccount() {
  return {MyAPI::accountRevision().value(), MyAPI::_accessTokenOwner(MyAPI::_accessToken())};
}

bool sameAccount(const SeenAccount& a, const SeenAccount& b) {
  return a.revision == b.revision && a.owner == b.owner;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Owns one GUri reference; copying is off because two owners would release it twice. Test the
// object before using an accessor, since uri is null when parsing failed. The encoded flag keeps
// percent escapes as written, so withHost can reassemble the parts without decoding them.
struct ParsedUri {
  GUri* uri = nullptr;
  explicit ParsedUri(const std::string& text)
      : uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr)) {}
  ~ParsedUri() {
    if (uri) g_uri_unref(uri);
  }
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;
  explicit operator bool() const { return uri != nullptr; }
  std::string scheme() const {
    return lowerAscii(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
  }
  std::string host() const { return lowerAscii(g_uri_get_host(uri) ? g_uri_get_host(uri) : ""); }
  std::string path() const { return g_uri_get_path(uri) ? g_uri_get_path(uri) : ""; }
};

// The leading slash is skipped and case is folded: "/API/v1" has start 1 and end 4 and gives
// "api"; "/" gives an empty text.
std::string firstSegment(const std::string& path) {
  size_t start = path.rfind('/', 0) == 0 ? 1 : 0;
  const size_t end = path.find('/', start);
  return lowerAscii(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// Only the host is replaced; port, path, query and fragment come from the original link.
std::string withHost(const ParsedUri& from, const std::string& host) {
  return builtUriText(g_uri_get_flags(from.uri), g_uri_get_scheme(from.uri),
                      g_uri_get_userinfo(from.uri), host.c_str(), g_uri_get_port(from.uri),
                      g_uri_get_path(from.uri), g_uri_get_query(from.uri),
                      g_uri_get_fragment(from.uri));
}

}  // namespace

bool QuelvoOutboundLinks::isWebsite(const std::string& uri) {
  ParsedUri parsed(uri);
  if (!parsed || parsed.scheme() != "https" || g_uri_get_userinfo(parsed.uri) != nullptr)
    return false;
  const int port = g_uri_get_port(parsed.uri);
  // GLib reports -1 when the link names no port.
  if (port != -1 && port != 443) return false;
  return contains(EndpointConfig::current().siteHosts(), parsed.host());
}

Task<std::string> QuelvoOutboundLinks::resolve(std::string uri) {
  {
    ParsedUri parsed(uri);
    if (!parsed || !isWebsite(uri) ||
        !contains(EndpointConfig::current().mainSiteHosts(), parsed.host())) {
      co_return uri;
    }
    const std::string segment = firstSegment(parsed.path());
    // API paths stay on the host they name.
    if (segment == "api" || segment == "__api") co_return uri;
  }
  const SeenAccount now = currentAccount();
  // This has to run before ready(), so the base is asked for after SiteEndpoint knows of the
  // change.
  if (!seen() || !sameAccount(*seen(), now)) {
    seen() = now;
    SiteEndpoint::accountChanged();
  }
  Task<std::string> choosing = SiteEndpoint::ready();
  const std::string base = co_await choosing;
  ParsedUri parsedBase(base);
  if (!parsedBase || !isWebsite(base)) co_return uri;
  // The base may carry nothing beyond its host, since withHost would drop its path, query or
  // fragment.
  const std::string basePath = parsedBase.path();
  if ((!basePath.empty() && basePath != "/") || g_uri_get_query(parsedBase.uri) ||
      g_uri_get_fragment(parsedBase.uri)) {
    co_return uri;
  }
  ParsedUri parsed(uri);
  if (!parsed) co_return uri;
  co_return withHost(parsed, parsedBase.host());
}

Task<std::string> QuelvoOutboundLinks::resolveText(std::string text) {
  if (!ParsedUri(text)) co_return text;
  Task<std::string> resolving = resolve(std::move(text));
  co_return co_await resolving;
}

std::vector<std::string> QuelvoOutboundLinks::ownedHosts() {
  const EndpointConfig& config = EndpointConfig::current();
  std::vector<std::string> out = config.siteHosts();
  for (const auto& base : {config.site.main, config.site.mirror}) {
    const std::string host = urlHost(base);
    if (!host.empty() && !contains(out, host)) out.push_back(host);
  }
  return out;
}

void QuelvoOutboundLinks::resetForTest() { seen().reset(); }

Task<bool> launchUrl(std::string uri, LaunchMode mode) {
  {
    ParsedUri parsed(uri);
    if (!parsed) co_return false;
    if (!isOpenableLink(uri)) co_return false;
  }
  // Taken before the wait, so a link resolved under one account is not opened under the next.
  const SeenAccount before = currentAccount();
  Task<std::string> resolving = QuelvoOutboundLinks::resolve(std::move(uri));
  const std::string resolved = co_await resolving;
  if (!sameAccount(before, currentAccount())) co_return false;
  auto launcher = platformService<UrlLauncher>();
  if (!launcher) co_return false;
  const UrlLaunchMode platformMode =
      mode == LaunchMode::externalApplication ? UrlLaunchMode::externalApplication
      : mode == LaunchMode::inAppWebView      ? UrlLaunchMode::inAppWebView
                                              : UrlLaunchMode::platformDefault;
  Task<bool> launching = launcher->launchIn(resolved, platformMode);
  co_return co_await launching;
}

}  // namespace quelvo
