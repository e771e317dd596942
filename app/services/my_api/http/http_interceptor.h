#pragma once
// Asynchronous interceptors of an HttpClient, run in the order they were added:
//  - onRequest may rewrite the request (URL, headers, flags) or throw an HttpClientError, which
//    fails the request without running any error handler;
//  - onResponse runs for every answer with an accepted status; it may answer another response or
//    throw an HttpClientError (the caller then sees that error; no error handler runs);
//  - onError runs for every failure (transport errors and rejected statuses); it passes the error
//    on by throwing (the same or another), or resolves the request by answering a response, for
//    example after a replay through HttpClient::fetch.
#include "foundation/task.h"
#include "services/my_api/http/http_error.h"

namespace quelvo {

class HttpInterceptor {
 public:
  virtual ~HttpInterceptor() = default;
  virtual Task<void> onRequest(RequestPtr request);
  virtual Task<HttpResponse> onResponse(HttpResponse response);
  virtual Task<HttpResponse> onError(HttpClientError error);
};

}  // namespace quelvo
