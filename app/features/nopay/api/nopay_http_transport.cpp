#include "features/nopay/api/nopay_http_transport.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>

#include "features/nopay/api/nopay_socket_text.h"
#include "localization/text_case.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/http/soup_transport.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_api/reconnect_hold_transport.h"
#include "services/my_api/tls_trust_anchors.h"

namespace quelvo {

namespace {

constexpr HttpDuration kNopayConnectTimeout{10000};

std::string nopayTransportHost(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return {};
  const char* host = g_uri_get_host(uri);
  std::string out = lowerAscii(host ? host : "");
  g_uri_unref(uri);
  return out;
}

}  // namespace

NopayHttpTransport::NopayHttpTransport(std::shared_ptr<const NopayDoorPins> pins)
    : pins_(std::move(pins)), noAnchors_(std::make_unique<TlsTrustContext>(false)) {
  BaseOptions base;
  base.connectTimeout = kNopayConnectTimeout;
  base.followRedirects = false;
  base.responseType = ResponseType::Text;
  base.validateStatus = acceptEveryStatus;

  ordinary_ = std::make_shared<HttpClient>(base);
  ApiEndpoint::configureMirrorHttpClient(*ordinary_);

  // The factory's configurers install the app's trust first; a database without anchors
  // replaces it, so every certificate goes to the pin decision.
  SoupSession* session = HttpSessionFactory::create();
  soup_session_set_tls_database(session, noAnchors_->database());
  auto soup = std::make_shared<SoupTransport>(session);
  g_object_unref(session);
  soup->setCertificateAcceptor([pins = pins_](const RequestOptions& request,
                                              GTlsCertificate* certificate, GTlsCertificateFlags) {
    return pins->accepts(nopayTransportHost(request.url), certificate);
  });
  door_ = std::make_shared<HttpClient>(base, std::make_shared<ReconnectHoldAdapter>(soup));
}

NopayHttpTransport::~NopayHttpTransport() = default;

NopayTransportException NopayHttpTransport::map(const HttpClientError& error, bool pinned) {
  switch (error.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
      return NopayTransportException(NopayTransportKind::timeout);
    case HttpErrorKind::badCertificate:
      return NopayTransportException(pinned ? NopayTransportKind::pin : NopayTransportKind::tls);
    case HttpErrorKind::cancel:
      return NopayTransportException(NopayTransportKind::other, "cancel");
    default:
      break;
  }
  const ErrorCause& cause = error.cause();
  if (cause.isTls()) {
    return NopayTransportException(pinned ? NopayTransportKind::pin : NopayTransportKind::tls);
  }
  if (cause.isSocket()) {
    const std::string text = nopaySocketText(cause);
    if (nopayTextHasAny(text, {"failed host lookup", "nodename nor servname",
                               "name or service not known", "no address associated"})) {
      return NopayTransportException(NopayTransportKind::dns);
    }
    if (nopayTextHasAny(text, {"refused"})) {
      return NopayTransportException(NopayTransportKind::refused);
    }
    if (nopayTextHasAny(text, {"timed out"})) {
      return NopayTransportException(NopayTransportKind::timeout);
    }
  }
  return NopayTransportException(NopayTransportKind::other);
}

Task<NopayHttpResponse> NopayHttpTransport::send(NopayHttpRequest request) {
  struct Counted {
    explicit Counted(std::shared_ptr<int> n) : n(std::move(n)) { ++*this->n; }
    ~Counted() { --*n; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    std::shared_ptr<int> n;
  };
  const Counted counted(inFlight_);
  const std::string uri = request.uri();
  const bool pinned = pins_->hasPin(nopayTransportHost(uri));
  std::shared_ptr<HttpClient> client = pinned ? door_ : ordinary_;
  // A time-out of 0 or less would read as "no limit" below.
  const HttpDuration timeout = std::max(request.timeout, HttpDuration(1));

  Task<void> gating = ReconnectHold::gate(uri);
  co_await gating;

  Options options;
  options.method = request.method;
  RequestBody body;
  if (request.body) {
    options.headers.set("Content-Type", "application/json");
    body.json = std::make_shared<const nlohmann::json>(*request.body);
  }
  for (const auto& [name, value] : request.headers) options.headers.set(name, value);
  options.sendTimeout = timeout;
  options.receiveTimeout = timeout;
  CancelToken cancel;
  options.cancelToken = cancel;
  RequestPtr resolved = client->resolve(uri, options, body);

  std::optional<HttpResponse> answer;
  try {
    Task<HttpResponse> fetching = client->fetch(resolved);
    Task<std::optional<HttpResponse>> bounded = withTimeout(fetching, timeout);
    answer = co_await bounded;
  } catch (const HttpClientError& e) {
    throw map(e, pinned);
  }
  if (!answer) {
    cancel.cancel("nopay timeout");
    throw NopayTransportException(NopayTransportKind::timeout);
  }
  NopayHttpResponse out;
  out.status = answer->status;
  out.headers = nopayResponseHeaders(answer->headers.lines());
  out.body = nopayDecodeBody(answer->text);
  co_return out;
}

}  // namespace quelvo
