#include "services/my_api/http/http_session_factory.h"

#include <libsoup/soup.h>

#include <vector>

namespace quelvo {

namespace {
std::vector<HttpSessionFactory::Configurer>& configurers() {
  static std::vector<HttpSessionFactory::Configurer> list;
  return list;
}
}  // namespace

SoupSession* HttpSessionFactory::create() {
  SoupSession* session = soup_session_new_with_options("timeout", 0u, "idle-timeout", 0u, nullptr);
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
