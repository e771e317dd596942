#pragma once
// The interceptor of MyAPI's shared client: the place where ownership, the reconnect hold, the
// choice of the API base with its fail-over, and request diagnostics meet on every request. It
// never unwraps the backend's envelope: it rewrites the base, adds headers, gates, replays and
// reports.
#include "services/my_api/http/http_interceptor.h"

namespace quelvo {

class ApiPipelineInterceptor : public HttpInterceptor {
 public:
  Task<void> onRequest(RequestPtr request) override;
  Task<HttpResponse> onResponse(HttpResponse response) override;
  // MyAPI::_onClientError.
  Task<HttpResponse> onError(HttpClientError error) override;
};

// The cancellation a request that is no longer current fails with.
HttpClientError supersededRequestError(const RequestPtr& request);

// Finishes a request's diagnostics once per send (feeds ApiBackoff unless the request was held).
void finishApiRequest(const RequestPtr& request, const HttpResponse* response,
                      const HttpClientError* error);
// MyAPI::_finishClientError without the rethrow.
void finishClientError(const HttpClientError& error);

}  // namespace quelvo
