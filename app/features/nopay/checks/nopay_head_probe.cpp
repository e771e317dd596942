#include "features/nopay/checks/nopay_head_probe.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "features/nopay/api/nopay_socket_text.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/http/soup_transport.h"

namespace quelvo {

namespace {

constexpr Logger kNopayHeadLog("nopay");

// One probe's own session and client; aborted and released with the holder.
struct NopayProbeClient {
  SoupSession* session = nullptr;
  std::shared_ptr<SoupTransport> transport;
  std::shared_ptr<HttpClient> client;

  NopayProbeClient(Duration timeout, bool decode, ResponseType type) {
    session = HttpSessionFactory::create();
    if (!decode) soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
    transport = std::make_shared<SoupTransport>(session);
    BaseOptions base;
    const auto limit = std::chrono::duration_cast<HttpDuration>(timeout);
    base.connectTimeout = limit;
    base.sendTimeout = limit;
    base.receiveTimeout = limit;
    base.validateStatus = acceptEveryStatus;
    base.responseType = type;
    client = std::make_shared<HttpClient>(std::move(base), transport);
  }
  ~NopayProbeClient() {
    abort();
    g_object_unref(session);
  }
  // Ends every connection now; work still running fails and lets go.
  void abort() {
    soup_session_abort(session);
    transport->close();
  }
  NopayProbeClient(const NopayProbeClient&) = delete;
  NopayProbeClient& operator=(const NopayProbeClient&) = delete;
};

struct NopayProbeRead {
  std::optional<std::string> chunk;
  bool failed = false;
};

Task<NopayProbeRead> nopayProbeReadSafely(std::shared_ptr<BodyStream> stream) {
  try {
    Task<std::optional<std::string>> reading = stream->read();
    auto chunk = co_await reading;
    co_return NopayProbeRead{std::move(chunk), false};
  } catch (...) {
    rethrowIfCancelled();
    co_return NopayProbeRead{std::nullopt, true};
  }
}

}  // namespace

HttpNopayHeadProbe::HttpNopayHeadProbe(Elapsed elapsed) : elapsed_(std::move(elapsed)) {
  if (!elapsed_) {
    elapsed_ = [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(
          scheduler().now().time_since_epoch());
    };
  }
}

std::string HttpNopayHeadProbe::errorCode(const HttpClientError& error) {
  switch (error.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
      return "timeout";
    case HttpErrorKind::badCertificate:
      return "tls";
    default:
      break;
  }
  const ErrorCause& cause = error.cause();
  if (cause.isTls()) return "tls";
  if (!cause.isSocket()) return "other";
  const std::string text = nopaySocketText(cause);
  if (nopayTextHasAny(text, {"lookup", "nodename", "name or service"})) return "dns";
  if (nopayTextHasAny(text, {"refused"})) return "refused";
  if (nopayTextHasAny(text, {"reset"})) return "reset";
  if (nopayTextHasAny(text, {"timed out"})) return "timeout";
  return "other";
}

std::optional<int64_t> HttpNopayHeadProbe::mbps(int64_t bytes, std::chrono::microseconds elapsed) {
  if (bytes <= 0 || elapsed.count() <= 0) return std::nullopt;
  const double seconds = static_cast<double>(elapsed.count()) / 1e6;
  return roundedInt64(static_cast<double>(bytes) * 8.0 / seconds / 1e6);
}

Task<NopayHeadOutcome> HttpNopayHeadProbe::head(std::string url, Duration timeout) {
  const auto start = elapsed_();
  auto msSince = [&] { return (elapsed_() - start).count() / 1000; };
  NopayHeadOutcome outcome;
  try {
    NopayProbeClient probe(timeout, false, ResponseType::Text);
    Options options;
    options.method = "HEAD";
    options.followRedirects = false;  // a redirect counts by its own status
    Task<HttpResponse> asking = probe.client->request(url, std::move(options));
    const HttpResponse response = co_await asking;
    outcome.ms = msSince();
    outcome.ok = response.status < 500;
    if (!outcome.ok) outcome.err = "http_5xx";
  } catch (const HttpClientError& e) {
    outcome = {false, msSince(), errorCode(e)};
  } catch (const std::exception& e) {
    kNopayHeadLog.debug("head probe failed: {}", e.what());
    outcome = {false, msSince(), "other"};
  }
  co_return outcome;
}

Task<std::optional<int64_t>> HttpNopayHeadProbe::speed(std::string url, Duration timeout) {
  std::optional<int64_t> result;
  try {
    // Work left behind at a limit keeps the client alive until it has let go.
    auto probe = std::make_shared<NopayProbeClient>(timeout, true, ResponseType::Stream);
    struct AbortAtEnd {
      std::shared_ptr<NopayProbeClient> probe;
      ~AbortAtEnd() { probe->abort(); }
    } abortAtEnd{probe};
    Task<HttpResponse> asking = probe->client->get(url);
    asking.onDone([probe] {});
    auto answering = withTimeout(std::move(asking), timeout);
    auto answered = co_await answering;
    if (!answered || !answered->stream) co_return std::nullopt;
    std::shared_ptr<BodyStream> stream = answered->stream;
    // Measured from the head's arrival: connecting and asking are not download time.
    const auto start = elapsed_();
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(timeout);
    int64_t bytes = 0;
    while (true) {
      const auto left = limit - (elapsed_() - start);
      if (left.count() <= 0) break;
      Task<NopayProbeRead> one = nopayProbeReadSafely(stream);
      one.onDone([probe] {});
      auto reading = withTimeout(std::move(one), std::chrono::duration_cast<Duration>(left));
      auto read = co_await reading;
      if (!read || read->failed || !read->chunk) break;
      bytes += static_cast<int64_t>(read->chunk->size());
    }
    const auto spent = std::min(elapsed_() - start, limit);
    stream->close();
    result = mbps(bytes, spent);
  } catch (const std::exception& e) {
    kNopayHeadLog.debug("speed probe failed: {}", e.what());
  }
  co_return result;
}

}  // namespace quelvo
