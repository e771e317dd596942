#pragma once
// An HTTP client: base options, an interceptor chain and a replaceable transport. fetch() runs a
// resolved request through the whole chain, so an error handler can replay a request (with its
// flags) by fetching it again.
#include <memory>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/my_api/http/http_interceptor.h"
#include "services/my_api/http/http_transport.h"

namespace quelvo {

class HttpClient {
 public:
  explicit HttpClient(BaseOptions base = {}, std::shared_ptr<HttpTransport> transport = nullptr);

  BaseOptions& baseOptions() { return base_; }
  const BaseOptions& baseOptions() const { return base_; }

  void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
  const std::vector<std::shared_ptr<HttpInterceptor>>& interceptors() const {
    return interceptors_;
  }

  // Without one set, the process-wide override makes one on first use (HttpOverrides).
  void setTransport(std::shared_ptr<HttpTransport> transport);
  const std::shared_ptr<HttpTransport>& transport();
  bool hasTransport() const { return transport_ != nullptr; }

  RequestPtr resolve(std::string url, const Options& options = {}, RequestBody body = {},
                     QueryParameters query = {}) const;

  Task<HttpResponse> request(std::string url, Options options = {}, RequestBody body = {},
                             QueryParameters query = {});
  Task<HttpResponse> get(std::string url, Options options = {}, QueryParameters query = {});
  Task<HttpResponse> post(std::string url, RequestBody body, Options options = {});

  // Runs the request through every interceptor and the transport.
  Task<HttpResponse> fetch(RequestPtr request);

 private:
  Task<HttpResponse> sendAndDecode(RequestPtr request);

  BaseOptions base_;
  std::shared_ptr<HttpTransport> transport_;
  std::vector<std::shared_ptr<HttpInterceptor>> interceptors_;
};

// Decodes a raw body by the request's response type and the content type.
void decodeResponseBody(HttpResponse& response);
// Whether the path of an absolute URL holds a "." or ".." segment (the query is not looked at).
bool hasDotSegment(std::string_view url);
bool isJsonContentType(std::string_view contentType);

}  // namespace quelvo
