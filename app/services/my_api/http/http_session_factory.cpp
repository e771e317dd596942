#include "services/my_api/http/http_session_factory.h"

#include <libsoup/soup.h>

#include <vector>

namespace quelvo {

namespace {
constexpr guint kMaxConnectionsPerHost = 12;
constexpr guint kMaxConnections = 48;

std::vector<HttpSessionFactory::Configurer>& configurers() {
  static std::vector<HttpSessionFactory::Configurer> list;
  return list;
}
}  // namespace

SoupSession* HttpSessionFactory::create() { return create(nullptr); }

SoupSession* HttpSessionFactory::create(GSocketConnectable* remote) {
  // No I/O time-out of libsoup's own (the stage limits are the scheduler's), and room for more
  // than two connections per host: a request queued behind two slow ones would otherwise spend
  // its connect limit waiting for a free connection.
  SoupSession* session = soup_session_new_with_options(
      "timeout", 0u, "max-conns-per-host", kMaxConnectionsPerHost, "max-conns", kMaxConnections,
      remote ? "remote-connectable" : nullptr, remote, nullptr);
  // A cookie jar would keep the refresh cookie on a shared session; none is ever added.
  soup_session_remove_feature_by_type(session, SOUP_TYPE_COOKIE_JAR);
  for (const auto& configure : configurers()) configure(session);
  return session;
}

void HttpSessionFactory::addConfigurer(Configurer configurer) {
  configurers().push_back(std::move(configurer));
}

void HttpSessionFactory::resetForTest() { configurers().clear(); }

}  // namespace quelvo
