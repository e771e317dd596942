/*
 * Carries one request through libsoup: send() builds the message, hooks up its signals, starts the
 * stage limits, awaits the headers, then collects the body or hands out a stream. A shared
 * SoupExchange holds the message, the cancellable, the timer and the handlers, and SoupBodyStream
 * keeps it alive while the body is read. Expired limits and the cancel token both act through the
 * same GCancellable, so failure() consults the state kept beside it to tell them apart.
 */
#include "services/my_api/http/soup_transport.h"

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "foundation/gio_async.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/http/request_phase_timer.h"

namespace quelvo {

namespace {

// The most one read asks for; a chunk may be shorter.
constexpr gsize kReadChunkBytes = 64 * 1024;

// Gives the Linux error number for a GIO code, such as 111 for a refused connection. Host not
// found gives -2, the value httpErrorFromGError() also uses for a failed lookup. A code without an
// entry gives no number.
std::optional<int> errnoOfIoError(int code) {
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
      return 111;
    case G_IO_ERROR_HOST_UNREACHABLE:
      return 113;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return 101;
    case G_IO_ERROR_TIMED_OUT:
      return 110;
    case G_IO_ERROR_CONNECTION_CLOSED:
      return 104;
    case G_IO_ERROR_ADDRESS_IN_USE:
      return 98;
    case G_IO_ERROR_NOT_CONNECTED:
      return 107;
    case G_IO_ERROR_PERMISSION_DENIED:
      return 13;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return -2;
    default:
      return std::nullopt;
  }
}

// The host string belongs to the GUri, so it is copied before the unref. A URL that does not
// parse, or has no host, gives an empty string.
std::string soupTransportHostOf(const RequestOptions& request) {
  GUri* uri = g_uri_parse(request.url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  return host;
}

// The {:g} format drops trailing zeros: 1500 ms reads "1.5 s" and 15000 ms reads "15 s".
std::string soupTransportSeconds(HttpDuration d) {
  return fmt::format("{:g} s", static_cast<double>(d.count()) / 1000.0);
}

HttpClientError soupTimeoutError(HttpErrorKind kind, const RequestPtr& request) {
  switch (kind) {
    case HttpErrorKind::connectionTimeout:
      return HttpClientError(kind, request, {},
                             fmt::format("The connection took longer than {} (connection timeout)",
                                         soupTransportSeconds(request->connectTimeout)));
    case HttpErrorKind::sendTimeout:
      return HttpClientError(kind, request, {},
                             fmt::format("The request could not be sent within {} (send timeout)",
                                         soupTransportSeconds(request->sendTimeout)));
    default:
      return HttpClientError(HttpErrorKind::receiveTimeout, request, {},
                             fmt::format("No data arrived within {} (receive timeout)",
                                         soupTransportSeconds(request->receiveTimeout)));
  }
}

// Everything one exchange needs while it runs; signal handlers point at it.
struct SoupExchange {
  RequestPtr request;
  // A reference of its own, so SoupTransport::close() can drop the transport's while this exchange
  // is still running.
  SoupSession* session;
  SoupMessage* message = nullptr;
  GCancellable* cancellable;
  RequestPhaseTimer phases;
  SoupTransport::CertificateAcceptor acceptor;
  // True between the start and the end of the TLS handshake, so that an I/O error in that span can
  // be told from a plain socket failure.
  bool tlsHandshaking = false;
  // Set before the cancellable is triggered by the token; failure() takes its text from here.
  std::optional<std::string> cancelReason;
  size_t cancelListener = 0;
  std::vector<gulong> handlers;

  // Members are initialised in the order of their declaration, so request is already filled when
  // phases reads its limits; moving request below phases would break this. The expiry callback
  // only cancels the operation, and the error then surfaces through the pending GIO call.
  SoupExchange(RequestPtr r, SoupSession* s, SoupTransport::CertificateAcceptor a)
      : request(std::move(r)),
        session(SOUP_SESSION(g_object_ref(s))),
        cancellable(g_cancellable_new()),
        phases(request->connectTimeout, request->sendTimeout, request->receiveTimeout,
               [this](HttpErrorKind) { g_cancellable_cancel(cancellable); }),
        acceptor(std::move(a)) {}

  // The timer, the token listener and the signal handlers can all call back into this exchange, so
  // they are detached before the objects they use are released.
  ~SoupExchange() {
    phases.stop();
    if (request->cancelToken) request->cancelToken->removeListener(cancelListener);
    if (message) {
      for (gulong h : handlers) g_signal_handler_disconnect(message, h);
      g_object_unref(message);
    }
    g_object_unref(cancellable);
    g_object_unref(session);
  }
  // The timer callback and the signal handlers hold this object's address, which a copy would not
  // share.
  SoupExchange(const SoupExchange&) = delete;
  SoupExchange& operator=(const SoupExchange&) = delete;

  // The order of the tests matters, because an expired limit also arrives as G_IO_ERROR_CANCELLED:
  // after a connect limit runs out, expired() is set and the result is a connection timeout, not a
  // cancellation. A null error is allowed and, with cancelReason set, gives a cancellation.
  HttpClientError failure(const GError* error) const {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (cancelled && phases.expired()) return soupTimeoutError(*phases.expired(), request);
    if (cancelled || cancelReason) {
      const std::string reason = cancelReason.value_or("cancelled");
      return HttpClientError(HttpErrorKind::cancel, request, ErrorCause::text(reason),
                             "The request was cancelled: " + reason);
    }
    return httpErrorFromGError(error, request, phases.isConnected(), tlsHandshaking);
  }

  // Passes the exchange as a bare pointer to each handler, which holds because the destructor
  // disconnects them. The handlers vector has to receive every id for that to work.
  void connectSignals() {
    auto* self = this;
    handlers.push_back(g_signal_connect(
        message, "network-event",
        G_CALLBACK(+[](SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
          auto* ex = static_cast<SoupExchange*>(data);
          if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING) ex->tlsHandshaking = true;
          if (event == G_SOCKET_CLIENT_TLS_HANDSHAKED) ex->tlsHandshaking = false;
          // GSocketClient reports COMPLETE after any TLS handshake, so the connect limit covers
          // the handshake too.
          if (event == G_SOCKET_CLIENT_COMPLETE) ex->phases.connected();
        }),
        self));
    handlers.push_back(g_signal_connect(message, "wrote-headers",
                                        G_CALLBACK(+[](SoupMessage*, gpointer data) {
                                          // A reused connection emits no network events, so
                                          // written headers are the first sign there that the
                                          // connection stands. On a new connection this call
                                          // changes nothing, as the timer is already past
                                          // connecting.
                                          static_cast<SoupExchange*>(data)->phases.connected();
                                        }),
                                        self));
    handlers.push_back(g_signal_connect(message, "wrote-body",
                                        G_CALLBACK(+[](SoupMessage*, gpointer data) {
                                          static_cast<SoupExchange*>(data)->phases.requestSent();
                                        }),
                                        self));
    handlers.push_back(g_signal_connect(message, "restarted",
                                        G_CALLBACK(+[](SoupMessage*, gpointer data) {
                                          // A redirect, for instance, sends the message again,
                                          // possibly over a new connection, so the connect limit
                                          // starts afresh.
                                          static_cast<SoupExchange*>(data)->phases.restart();
                                        }),
                                        self));
    handlers.push_back(
        g_signal_connect(message, "accept-certificate",
                         G_CALLBACK(+[](SoupMessage*, GTlsCertificate* cert,
                                        GTlsCertificateFlags errors, gpointer data) -> gboolean {
                           auto* ex = static_cast<SoupExchange*>(data);
                           if (!ex->acceptor) return FALSE;
                           // An exception must not unwind through the C frames of libsoup and
                           // GLib, so a throwing acceptor counts as a refusal.
                           try {
                             return ex->acceptor(*ex->request, cert, errors) ? TRUE : FALSE;
                           } catch (...) {
                             return FALSE;
                           }
                         }),
                         self));
  }
};

class SoupBodyStream : public BodyStream {
 public:
  // Takes over the caller's reference on the input stream; close() gives it back.
  SoupBodyStream(std::shared_ptr<SoupExchange> ex, GInputStream* in)
      : ex_(std::move(ex)), in_(in) {}
  ~SoupBodyStream() override { close(); }

  // Answers the next chunk, or nothing at the end of the body and after close(). The receive limit
  // runs only while a read is pending.
  Task<std::optional<std::string>> read() override {
    if (!in_) co_return std::nullopt;
    // Local references, because close() may run during the wait and release the stream's own
    // reference on the input.
    auto ex = ex_;
    GInputStream* in = G_INPUT_STREAM(g_object_ref(in_));
    // Starts the receive limit anew for this read, so it bounds the gap between chunks and not the
    // whole body.
    ex->phases.received();
    GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
      g_input_stream_read_bytes_async(in, kReadChunkBytes, G_PRIORITY_DEFAULT, ex->cancellable, cb,
                                      ud);
    });
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(in, r, &error);
    g_object_unref(in);
    // The time the consumer spends on a chunk must not count against the receive limit.
    ex->phases.pause();
    if (!bytes) {
      // Built before g_error_free(), since failure() reads the error's message and code.
      HttpClientError failure = ex->failure(error);
      g_error_free(error);
      close();
      throw failure;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string chunk(data ? data : "", size);
    g_bytes_unref(bytes);
    // An empty chunk is how GIO reports the end of the stream. Closing here makes later reads
    // answer nothing at once.
    if (size == 0) {
      close();
      co_return std::nullopt;
    }
    co_return chunk;
  }

  // May be called repeatedly: in_ is null after the first call. The asynchronous close holds its
  // own reference while it runs, so ours can be dropped straight away, and its result is ignored.
  void close() override {
    if (!in_) return;
    ex_->phases.stop();
    g_input_stream_close_async(in_, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    g_object_unref(in_);
    in_ = nullptr;
  }

 private:
  std::shared_ptr<SoupExchange> ex_;
  GInputStream* in_;
};

// The callback runs once per header line, so a repeated name such as Set-Cookie reaches add() once
// for each line.
void soupCollectHeaders(SoupMessageHeaders* headers, HttpHeaders& out) {
  soup_message_headers_foreach(
      headers,
      +[](const char* name, const char* value, gpointer data) {
        static_cast<HttpHeaders*>(data)->add(name, value);
      },
      &out);
}

}  // namespace

// The kind stays unknown except for failures before the connection stood: a failed lookup, or an
// I/O error outside the TLS handshake, becomes connectionError. The cause carries the finer
// distinction.
HttpClientError httpErrorFromGError(const GError* error, const RequestPtr& request, bool connected,
                                    bool inTlsHandshake) {
  ErrorCause cause;
  cause.message = error ? error->message : "unknown failure";
  cause.domain = error ? g_quark_to_string(error->domain) : "";
  cause.code = error ? error->code : 0;
  HttpErrorKind kind = HttpErrorKind::unknown;
  if (!error) {
    cause.kind = CauseKind::Other;
  } else if (error->domain == G_RESOLVER_ERROR) {
    cause.kind = CauseKind::Socket;
    cause.message =
        fmt::format("Failed host lookup: '{}' ({})", soupTransportHostOf(*request), error->message);
    if (error->code == G_RESOLVER_ERROR_NOT_FOUND) cause.osError = -2;
    if (error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE) cause.osError = -3;
    kind = HttpErrorKind::connectionError;
  } else if (error->domain == G_TLS_ERROR) {
    cause.kind = connected ? CauseKind::Tls : CauseKind::TlsHandshake;
  } else if (error->domain == G_IO_ERROR) {
    // Example: a refused connection has connected and inTlsHandshake both false, so it becomes a
    // Socket cause with osError 111 and the kind connectionError. The same code during a handshake
    // becomes TlsHandshake and the kind stays unknown.
    if (!connected && inTlsHandshake) {
      cause.kind = CauseKind::TlsHandshake;
      cause.message = fmt::format("Connection terminated during handshake ({})", error->message);
    } else if (!connected) {
      cause.kind = CauseKind::Socket;
      cause.osError = errnoOfIoError(error->code);
      kind = HttpErrorKind::connectionError;
    } else if (error->code == G_IO_ERROR_PARTIAL_INPUT) {
      // The connection ended before the announced body was complete, which is a fault in the HTTP
      // exchange and not in the socket.
      cause.kind = CauseKind::HttpProtocol;
    } else {
      // The request may have reached the server: a socket failure, but not a connection error.
      cause.kind = CauseKind::Socket;
      cause.osError = errnoOfIoError(error->code);
    }
  } else if (error->domain == SOUP_SESSION_ERROR) {
    switch (error->code) {
      case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
        cause.kind = CauseKind::RedirectLoop;
        break;
      case SOUP_SESSION_ERROR_MESSAGE_ALREADY_IN_QUEUE:
        cause.kind = CauseKind::Other;
        break;
      default:
        cause.kind = CauseKind::HttpProtocol;
        break;
    }
  } else {
    cause.kind = CauseKind::Other;
  }
  return HttpClientError(kind, request, std::move(cause), error ? error->message : "");
}

// Either branch leaves exactly one reference owned here: a given session is referenced, while
// create() already hands one over.
SoupTransport::SoupTransport(SoupSession* session)
    : session_(session ? SOUP_SESSION(g_object_ref(session)) : HttpSessionFactory::create()) {}

SoupTransport::~SoupTransport() {
  if (session_) g_object_unref(session_);
}

// Not final: a later send() makes a new session through the factory, even if the first one was
// passed to the constructor.
void SoupTransport::close() {
  if (!session_) return;
  g_object_unref(session_);
  session_ = nullptr;
}

Task<HttpResponse> SoupTransport::send(RequestPtr request) {
  if (!session_) session_ = HttpSessionFactory::create();
  auto ex = std::make_shared<SoupExchange>(request, session_, acceptor_);

  // A token cancelled beforehand ends the request without touching the network. Nothing has failed
  // in GIO yet, so the reason is set by hand and failure() gets a null error.
  if (request->cancelToken && request->cancelToken->cancelled()) {
    ex->cancelReason = request->cancelToken->reason();
    throw ex->failure(nullptr);
  }

  const std::string url = request->fullUrl();
  GError* parseError = nullptr;
  // These flags keep the path and query percent-encoded, so the escapes made by fullUrl() go out
  // as they are.
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &parseError);
  if (!uri) {
    ErrorCause cause{CauseKind::Other, parseError ? parseError->message : "invalid URL", {}, {}, 0};
    if (parseError) g_error_free(parseError);
    throw HttpClientError(HttpErrorKind::unknown, request, cause, "Invalid URL: " + url);
  }
  ex->message = soup_message_new_from_uri(request->method.c_str(), uri);
  g_uri_unref(uri);
  if (!ex->message) {
    throw HttpClientError(HttpErrorKind::unknown, request,
                          ErrorCause{CauseKind::Other, "unsupported URL", {}, {}, 0},
                          "Unsupported URL: " + url);
  }

  SoupMessageHeaders* out = soup_message_get_request_headers(ex->message);
  // Appending, not replacing, keeps several lines of the same name.
  for (const auto& [name, value] : request->headers.lines()) {
    soup_message_headers_append(out, name.c_str(), value.c_str());
  }
  if (!request->body.empty()) {
    std::string bytes;
    std::string type;
    if (request->body.json) {
      // dump() throws on text that is not valid UTF-8; the caller gets that as an HttpClientError
      // like other failures.
      try {
        bytes = request->body.json->dump();
      } catch (const std::exception& e) {
        throw HttpClientError(HttpErrorKind::unknown, request,
                              ErrorCause{CauseKind::Other, e.what(), {}, {}, 0},
                              std::string("The request body cannot be encoded: ") + e.what());
      }
      type = request->headers.get("Content-Type").value_or("application/json");
    } else {
      bytes = *request->body.raw;
      // A Content-Type among the request's headers wins over the one stored with the body.
      type = request->headers.get("Content-Type").value_or(request->body.rawContentType);
    }
    GBytes* body = g_bytes_new(bytes.data(), bytes.size());
    soup_message_set_request_body_from_bytes(ex->message, type.empty() ? nullptr : type.c_str(),
                                             body);
    g_bytes_unref(body);
  }
  if (!request->followRedirects) soup_message_add_flags(ex->message, SOUP_MESSAGE_NO_REDIRECT);
  // Has to come before the send, or the first network events would be missed and the connecting
  // stage would not advance.
  ex->connectSignals();

  if (request->cancelToken) {
    // A strong reference in the listener would keep the exchange alive, and the destructor that
    // removes the listener would not run.
    std::weak_ptr<SoupExchange> weak = ex;
    ex->cancelListener = request->cancelToken->onCancel([weak, token = *request->cancelToken] {
      if (auto e = weak.lock()) {
        // The reason goes in before the cancel, so it is there when failure() handles the
        // cancelled operation.
        e->cancelReason = token.reason();
        g_cancellable_cancel(e->cancellable);
      }
    });
  }

  ex->phases.start();
  GioResult sent = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    soup_session_send_async(ex->session, ex->message, G_PRIORITY_DEFAULT, ex->cancellable, cb, ud);
  });
  GError* error = nullptr;
  GInputStream* in = soup_session_send_finish(ex->session, sent, &error);
  if (!in) {
    HttpClientError failure = ex->failure(error);
    if (error) g_error_free(error);
    throw failure;
  }
  // The headers are in; the receive limit starts again for the first part of the body.
  ex->phases.received();

  HttpResponse response;
  response.request = request;
  response.status = static_cast<int>(soup_message_get_status(ex->message));
  const char* reason = soup_message_get_reason_phrase(ex->message);
  response.reasonPhrase = reason ? reason : "";
  soupCollectHeaders(soup_message_get_response_headers(ex->message), response.headers);
  // After a redirect the message holds the address that finally answered, which can differ from
  // request->url.
  if (GUri* answered = soup_message_get_uri(ex->message)) {
    char* s = g_uri_to_string(answered);
    response.url = s;
    g_free(s);
  }

  // The stream takes over the input and shares the exchange, so both outlive send() when the
  // response carries the stream away.
  auto stream = std::make_shared<SoupBodyStream>(ex, in);
  if (request->responseType == ResponseType::Stream) {
    // No limit runs until the caller's first read(), which arms it again.
    ex->phases.pause();
    response.stream = std::move(stream);
    co_return response;
  }
  // Reads until the stream reports its end. A failing read throws out of send(), so a partial body
  // is not returned as a response.
  std::string body;
  while (auto chunk = co_await stream->read()) body += *chunk;
  response.text = std::move(body);
  co_return response;
}

}  // namespace quelvo
