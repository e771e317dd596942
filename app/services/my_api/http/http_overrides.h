#pragma once
// The process-wide HTTP override: what transport a client gets when nobody gave it one. Without
// an override it is the platform transport over a new session; an override (the reconnect hold)
// wraps what the previous one, or the platform, makes.
#include <memory>

#include "services/my_api/http/http_transport.h"

namespace quelvo {

class HttpOverrides {
 public:
  virtual ~HttpOverrides() = default;
  virtual std::shared_ptr<HttpTransport> createTransport() = 0;

  static std::shared_ptr<HttpOverrides> global();
  static void setGlobal(std::shared_ptr<HttpOverrides> overrides);
};

// The override's transport, or the platform transport when none is installed.
std::shared_ptr<HttpTransport> createDefaultTransport();

}  // namespace quelvo
