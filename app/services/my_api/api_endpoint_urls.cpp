// URLs and clients: which base a URL belongs to, swapping bases, hosts, and the pinned mirror
// transport.
#include <gio/gio.h>

#include <algorithm>

#include "localization/text_case.h"
#include "services/links/built_uri_text.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/api_endpoint_state.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/mirror_pins.h"
#include "services/my_api/reconnect_hold_transport.h"

namespace quelvo {

using namespace endpoint_detail;

namespace {

int defaultPort(const std::string& scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

}  // namespace

namespace endpoint_detail {

std::optional<ParsedUrl> parseUrl(const std::string& url) {
  GUri* u = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!u) return std::nullopt;
  ParsedUrl p;
  auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
  p.scheme = lowerAscii(text(g_uri_get_scheme(u)));
  p.userinfo = text(g_uri_get_userinfo(u));
  p.host = lowerAscii(text(g_uri_get_host(u)));
  p.port = g_uri_get_port(u);
  if (p.port < 0) p.port = defaultPort(p.scheme);
  p.path = text(g_uri_get_path(u));
  p.hasQuery = g_uri_get_query(u) != nullptr;
  p.query = text(g_uri_get_query(u));
  p.hasFragment = g_uri_get_fragment(u) != nullptr;
  p.fragment = text(g_uri_get_fragment(u));
  g_uri_unref(u);
  return p;
}

std::string hostOf(const std::string& base) {
  auto p = parseUrl(base);
  return p ? p->host : std::string();
}

}  // namespace endpoint_detail

// ---- URLs ----

std::optional<std::string> ApiEndpoint::matchingBase(const std::string& url) {
  const auto u = parseUrl(url);
  if (!u || !u->userinfo.empty()) return std::nullopt;
  for (const auto& base : _allKnownBases()) {
    const auto b = parseUrl(base);
    if (!b || b->scheme != u->scheme || b->host != u->host || b->port != u->port) continue;
    if (u->path == b->path || u->path.rfind(b->path + "/", 0) == 0) return base;
  }
  return std::nullopt;
}

std::string ApiEndpoint::originClass(const std::string& url) {
  const auto match = matchingBase(url);
  if (!match) return "other";
  const auto& api = EndpointConfig::current().api;
  const auto is = [&](const std::string& builtIn) {
    return !builtIn.empty() && withoutTrailingSlashes(builtIn) == *match;
  };
  if (is(api.primary)) return "primary";
  if (is(api.fallback)) return "fallback";
  if (is(api.mirror)) return "mirror";
  if (std::any_of(api.regional.begin(), api.regional.end(), is)) return "ru_mirror";
  return "door";
}

std::string ApiEndpoint::replaceBase(const std::string& url, const std::string& from,
                                     const std::string& to) {
  const auto u = parseUrl(url);
  const auto f = parseUrl(from);
  const auto t = parseUrl(to);
  if (!u || !f || !t || t->host.empty()) return url;
  const std::string rest = u->path.size() >= f->path.size() ? u->path.substr(f->path.size()) : "";
  const std::string path = t->path + rest;
  const int port = t->port == defaultPort(t->scheme) ? -1 : t->port;
  std::string moved = builtUriText(G_URI_FLAGS_ENCODED, t->scheme.c_str(), nullptr, t->host.c_str(),
                                   port, path.c_str(), u->hasQuery ? u->query.c_str() : nullptr,
                                   u->hasFragment ? u->fragment.c_str() : nullptr);
  return moved.empty() ? url : moved;
}

std::vector<std::string> ApiEndpoint::hosts() {
  std::vector<std::string> out;
  for (const auto& base : candidates()) addUnique(out, endpoint_detail::hostOf(base));
  return out;
}

std::vector<std::string> ApiEndpoint::allKnownHosts() {
  std::vector<std::string> out;
  for (const auto& base : _allKnownBases()) addUnique(out, endpoint_detail::hostOf(base));
  addUnique(out, endpoint_detail::hostOf(current()->current));
  return out;
}

// ---- clients ----

bool ApiEndpoint::acceptsMirrorSubdomainCertificate(GTlsCertificate* certificate,
                                                    const std::string& host, int port) {
  return quelvo::acceptsMirrorSubdomainCertificate(
      certificate, host, port, EndpointConfig::current().mirrorPins, scheduler().wallNow());
}

void ApiEndpoint::configureMirrorHttpClient(HttpClient& client) {
  SoupTransport::CertificateAcceptor acceptor =
      [](const RequestOptions& request, GTlsCertificate* certificate, GTlsCertificateFlags) {
        const auto url = parseUrl(request.url);
        return url && acceptsMirrorSubdomainCertificate(certificate, url->host, url->port);
      };
  auto platform = std::make_shared<SoupTransport>();
  platform->setCertificateAcceptor(acceptor);
  CheckProxyRoute route([acceptor](const std::string& address) -> std::shared_ptr<HttpTransport> {
    return soupTransportThroughProxy(address, acceptor);
  });
  client.setTransport(
      std::make_shared<ReconnectHoldAdapter>(std::move(platform), std::move(route)));
}

void ApiEndpoint::dropPooledConnections(HttpClient& client) {
  if (!client.hasTransport()) return;
  try {
    const std::shared_ptr<HttpTransport> old = client.transport();
    configureMirrorHttpClient(client);
    old->close();
  } catch (const std::exception& e) {
    kApiEndpointLog.debug("dropping pooled connections failed: {}", e.what());
  }
}

}  // namespace quelvo
