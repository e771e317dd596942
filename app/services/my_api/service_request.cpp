#include "services/my_api/service_request.h"

#include "foundation/cancellation.h"
#include "services/my_api/call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

Task<ServiceExchange> sendOnce(const std::string& path, Options options) {
  options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
  ServiceExchange out;
  try {
    Task<HttpResponse> sending = MyAPI::_client().request(MyAPI::currentBase() + path, options);
    out.reply = co_await sending;
  } catch (...) {
    rethrowIfCancelled();
    const std::exception_ptr error = std::current_exception();
    const HttpClientError* clientError = asHttpClientError(error);
    if (clientError && clientError->response())
      out.reply = *clientError->response();
    else
      out.error = error;
  }
  co_return out;
}

}  // namespace

std::string servicePath(std::string_view serviceId, std::string_view suffix) {
  std::string path = "/services/" + encodeUriComponent(serviceId);
  path.append(suffix);
  return path;
}

Task<ServiceExchange> serviceExchange(std::string path, Options options, bool retriedAfterRefresh) {
  Task<ServiceExchange> first = sendOnce(path, options);
  ServiceExchange exchange = co_await first;
  if (retriedAfterRefresh || !exchange.reply || exchange.reply->status != 401) co_return exchange;
  Task<RefreshOutcome> refreshing = call_support::refreshOnce();
  const RefreshOutcome refreshed = co_await refreshing;
  if (!refreshed.success) co_return exchange;
  Task<ServiceExchange> again = sendOnce(path, std::move(options));
  co_return co_await again;
}

}  // namespace quelvo
