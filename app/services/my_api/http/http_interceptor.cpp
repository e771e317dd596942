/*
 * Default handlers that pass requests, responses and errors on unchanged, so a subclass overrides
 * only the stages it needs.
 */
#include "services/my_api/http/http_interceptor.h"

namespace quelvo {

Task<void> HttpInterceptor::onRequest(RequestPtr) { co_return; }

Task<HttpResponse> HttpInterceptor::onResponse(HttpResponse response) { co_return response; }

Task<HttpResponse> HttpInterceptor::onError(HttpClientError error) { throw error; }

}  // namespace quelvo
