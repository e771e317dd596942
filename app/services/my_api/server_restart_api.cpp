// The server restart calls. Both map every HTTP status whether the client hands it over or raises
// it; a start without any reply is "unreachable", traced with the failure's kind and host only.
#include "services/my_api/server_restart_api.h"

#include <chrono>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/http/url_host.h"
#include "services/my_api/service_request.h"

namespace quelvo {
namespace {

constexpr Logger kRestartCallsLog("RESTART");
constexpr const char* kRestartSuffix = "/restart";

// Reduces the URL to its host, which keeps the path with the service id out of the log. A failure
// without a request shows "-" in its place.
void traceNoAnswer(const std::exception_ptr& error) {
  const HttpClientError* e = asHttpClientError(error);
  if (!e) {
    kRestartCallsLog.debug("restart POST got no answer: unknown error -");
    return;
  }
  const std::string host = e->request() ? urlHostOf(e->request()->url) : std::string("-");
  kRestartCallsLog.debug("restart POST got no answer: {} {} {}", httpErrorKindName(e->kind()),
                         e->cause().typeName(), host);
}

}  // namespace

Task<RestartStartResult> ServerRestartApi::restartService(std::string serviceId,
                                                          bool retriedAfterRefresh) {
  return _restartServiceInternal(std::move(serviceId), retriedAfterRefresh);
}

// Separates two kinds of failure. An HTTP client error without a reply is unreachable; an empty
// id, another kind of error or an exception raised here is unavailable.
Task<RestartStartResult> ServerRestartApi::_restartServiceInternal(std::string serviceId,
                                                                   bool retriedAfterRefresh) {
  using O = RestartStartOutcome;
  if (serviceId.empty()) co_return RestartStartResult::of(O::unavailable);
  try {
    Options options;
    options.method = "POST";
    // The start is given more time than the status read below: 15 seconds to send and 30 to
    // receive, against 8 for each there.
    options.sendTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    options.extra.setFlag(request_flag::kIdempotentRetry);
    Task<ServiceExchange> exchanging =
        serviceExchange(servicePath(serviceId, kRestartSuffix), options, retriedAfterRefresh);
    const ServiceExchange exchange = co_await exchanging;
    if (!exchange.reply) {
      if (asHttpClientError(exchange.error)) {
        traceNoAnswer(exchange.error);
        co_return RestartStartResult::of(O::unreachable);
      }
      co_return RestartStartResult::of(O::unavailable);
    }
    // A reply of any status goes to the parser along with its "retry-after" header, so the mapping
    // from status to outcome belongs there and not here.
    co_return parseRestartStartResponse(exchange.reply->status, exchange.reply->data(),
                                        exchange.reply->headers.get("retry-after"));
  } catch (...) {
    // Cancellation is passed on before the fallback, otherwise a cancelled caller would carry on
    // with an unavailable result.
    rethrowIfCancelled();
    co_return RestartStartResult::of(O::unavailable);
  }
}

// An empty id, a missing reply and an exception other than cancellation all give no status. A
// caller therefore cannot read an empty answer as proof that no restart is running.
Task<std::optional<RestartStatus>> ServerRestartApi::getRestartStatus(std::string serviceId,
                                                                      bool retriedAfterRefresh) {
  if (serviceId.empty()) co_return std::nullopt;
  try {
    // The method is left at the default of Options, unlike the start, which shares the same path
    // and sets POST.
    Options options;
    options.sendTimeout = std::chrono::seconds(8);
    options.receiveTimeout = std::chrono::seconds(8);
    Task<ServiceExchange> exchanging =
        serviceExchange(servicePath(serviceId, kRestartSuffix), options, retriedAfterRefresh);
    const ServiceExchange exchange = co_await exchanging;
    if (!exchange.reply) co_return std::nullopt;
    co_return parseRestartStatusResponse(exchange.reply->status, exchange.reply->data());
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

}  // namespace quelvo
