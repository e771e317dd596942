#pragma once
// One request about a single service: its path with the service id as one percent-encoded
// segment, and the exchange that turns any HTTP status into a reply and, after a 401 on a first
// try, refreshes the access token once and repeats once (a 401 on the repeat is final).
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/task.h"
#include "services/my_api/http/http_response.h"
#include "services/my_api/http/request_options.h"

namespace quelvo {

// "/services/" + the id encoded as a URI component + suffix.
std::string servicePath(std::string_view serviceId, std::string_view suffix);

struct ServiceExchange {
  std::optional<HttpResponse> reply;  // any status, whether handed over or raised
  std::exception_ptr error;           // no reply at all (or an unexpected failure)
};

// Sends at the current API base with the access token held at the moment of each send.
Task<ServiceExchange> serviceExchange(std::string path, Options options,
                                      bool retriedAfterRefresh = false);

}  // namespace quelvo
