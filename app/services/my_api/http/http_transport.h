#pragma once
// Sends one resolved request and answers the raw response (status, headers, body bytes or a body
// stream) or throws HttpClientError for a failure without a response. Replaceable, so a wrapper
// (the reconnect hold) can sit around the platform transport.
#include <memory>

#include "foundation/task.h"
#include "services/my_api/http/http_response.h"

namespace quelvo {

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // The body arrives in `text` (raw bytes) unless the request streams; decoding is the client's.
  virtual Task<HttpResponse> send(RequestPtr request) = 0;
  // Drops pooled connections; requests in flight finish.
  virtual void close() {}
};

}  // namespace quelvo
