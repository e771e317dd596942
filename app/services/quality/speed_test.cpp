/*
 * Measures a leased speed point in two ways: ping() opens a TLS connection of its own with GIO and
 * times one small request, while download() runs a SpeedPointClient and separates the first chunk
 * from the rest. Both hold a shared_ptr to the transport while they run, so it has to be owned by
 * one. close() sets closed_, closes the client and destroys the probe sockets; the coroutines
 * check closed_ after their waits and end early.
 */
#include "services/quality/speed_test.h"

#include <gio/gio.h>

#include <array>

#include "features/best_location/speed_point_client.h"
#include "foundation/gio_async.h"
#include "foundation/log.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/tls_trust_anchors.h"

namespace quelvo {

namespace {

// Never logs the grant's token or address.
constexpr Logger kSpeedTestLog("TunnelSpeedTransport");
constexpr size_t kSpeedPingStatusBytes = 12;
constexpr size_t kSpeedPingReadBytes = 1024;
constexpr std::string_view kSpeedPingOk = "HTTP/1.1 200";

struct SpeedPointAddress {
  std::string host;
  int port = 0;
};

// Gives nothing for a URL that fails the point check or does not parse, and ping() then ends
// before it connects. The host is copied into a std::string because g_uri_unref may free the
// original.
std::optional<SpeedPointAddress> speedPointAddress(const std::string& url) {
  if (!SpeedPoint::isPointAddress(url)) return std::nullopt;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  SpeedPointAddress address{g_uri_get_host(uri), g_uri_get_port(uri)};
  g_uri_unref(uri);
  return address;
}

void clearSpeedPingError(GError*& error) {
  if (error) g_error_free(error);
  error = nullptr;
}

}  // namespace

// One latency probe's connection; destroy() ends whatever waits on it.
struct TunnelSpeedTransport::ProbeSocket {
  GCancellable* cancel = g_cancellable_new();
  GSocketConnection* connection = nullptr;
  GIOStream* tls = nullptr;

  ProbeSocket() = default;
  ProbeSocket(const ProbeSocket&) = delete;
  ProbeSocket& operator=(const ProbeSocket&) = delete;
  ~ProbeSocket() {
    destroy();
    if (tls) g_object_unref(tls);
    if (connection) g_object_unref(connection);
    g_object_unref(cancel);
  }
  // Whatever waits on the socket fails at once; the objects go with the probe.
  void destroy() {
    g_cancellable_cancel(cancel);
    if (connection) g_socket_close(g_socket_connection_get_socket(connection), nullptr);
  }
};

std::shared_ptr<TunnelSpeedTransport> TunnelSpeedTransport::create() {
  return std::make_shared<TunnelSpeedTransport>();
}

TunnelSpeedTransport::~TunnelSpeedTransport() { close(); }

void TunnelSpeedTransport::close() {
  // Set first, so that a coroutine woken by the closing below already sees the transport as
  // closed.
  closed_ = true;
  if (client_) client_->close();
  // The copy keeps each socket alive through its destroy() and lets a probe erase itself from
  // sockets_ without disturbing the loop.
  const auto sockets = sockets_;
  sockets_.clear();
  for (const auto& socket : sockets) socket->destroy();
}

Task<std::optional<int64_t>> TunnelSpeedTransport::ping(SpeedGrant grant, Duration limit) {
  auto self = shared_from_this();
  if (closed_) co_return std::nullopt;
  const auto address = speedPointAddress(grant.url);
  // Only the certificates from the grant become trust anchors, so the system's certificate store
  // does not vouch for a point.
  auto trust = TlsTrustContext::anchorsOnly(SpeedPoint::certificateBlocks(grant.certificatePem));
  if (!address || !trust) co_return std::nullopt;
  const MonoTime start = scheduler().now();
  auto socket = std::make_shared<ProbeSocket>();
  sockets_.insert(socket);
  // One deadline serves the connection and the wait for the reply: the reply gets the rest.
  GCancellable* cancel = socket->cancel;
  // The timer callback holds a bare pointer, so this extra reference keeps the cancellable alive
  // until the timer has been cancelled below.
  g_object_ref(cancel);
  ScopedTimer deadline = scheduler().after(limit, [cancel] { g_cancellable_cancel(cancel); });
  std::optional<int64_t> result;
  GError* error = nullptr;
  GSocketConnectable* identity =
      g_network_address_new(address->host.c_str(), static_cast<guint16>(address->port));
  GSocketClient* client = g_socket_client_new();
  // GSocketClient counts in whole seconds and takes 0 as no timeout, so the limit is rounded up
  // and is at least 1: 1500 ms becomes 2 s. The cancellable enforces the exact limit.
  g_socket_client_set_timeout(
      client, static_cast<guint>(
                  std::max<int64_t>(1, std::chrono::ceil<std::chrono::seconds>(limit).count())));
  // Runs once; each break leads to the shared cleanup below with result still empty.
  do {
    GioResult connected = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
      g_socket_client_connect_async(client, identity, cancel, cb, ud);
    });
    socket->connection = g_socket_client_connect_finish(client, connected, &error);
    // close() may have run during the wait, when the connection was not yet stored and could not
    // be closed by it. That is why closed_ is checked as well as the error.
    if (!socket->connection || closed_) break;
    // The same identity serves as the connection target and as the name the server certificate is
    // checked against.
    socket->tls =
        G_IO_STREAM(g_tls_client_connection_new(G_IO_STREAM(socket->connection), identity, &error));
    if (!socket->tls) break;
    // Has to come before the handshake, which checks the server certificate against this database.
    g_tls_connection_set_database(G_TLS_CONNECTION(socket->tls), trust->database());
    GioResult shook = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
      g_tls_connection_handshake_async(G_TLS_CONNECTION(socket->tls), G_PRIORITY_DEFAULT, cancel,
                                       cb, ud);
    });
    if (!g_tls_connection_handshake_finish(G_TLS_CONNECTION(socket->tls), shook, &error) || closed_)
      break;
    // With no time left the request, and the token in it, is not sent.
    if (limit - (scheduler().now() - start) < std::chrono::microseconds(1)) break;
    // The clock for the result starts after the handshake, so the round trip covers writing the
    // request and waiting for the first bytes of the reply.
    const MonoTime sent = scheduler().now();
    const std::string request = "GET /health HTTP/1.1\r\nHost: " + address->host + ":" +
                                std::to_string(address->port) + "\r\nAuthorization: Bearer " +
                                grant.token + "\r\nConnection: close\r\n\r\n";
    GOutputStream* out = g_io_stream_get_output_stream(socket->tls);
    GioResult wrote = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
      g_output_stream_write_all_async(out, request.data(), request.size(), G_PRIORITY_DEFAULT,
                                      cancel, cb, ud);
    });
    if (!g_output_stream_write_all_finish(out, wrote, nullptr, &error) || closed_) break;
    std::array<char, kSpeedPingReadBytes> buffer{};
    GInputStream* in = g_io_stream_get_input_stream(socket->tls);
    GioResult read = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
      g_input_stream_read_async(in, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, cancel, cb,
                                ud);
    });
    const gssize got = g_input_stream_read_finish(in, read, &error);
    // Zero means the peer closed the stream without an answer and a negative value is an error;
    // both count as a failed probe.
    if (got <= 0) break;
    const auto roundTrip =
        std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - sent);
    const std::string_view status(
        buffer.data(), std::min<size_t>(static_cast<size_t>(got), kSpeedPingStatusBytes));
    if (status.substr(0, kSpeedPingOk.size()) == kSpeedPingOk) result = roundTrip.count();
  } while (false);
  if (error) kSpeedTestLog.debug("latency probe failed: {}", error->message);
  clearSpeedPingError(error);
  // The timer goes before the reference it relies on is released.
  deadline.cancel();
  g_object_unref(cancel);
  g_object_unref(client);
  g_object_unref(identity);
  sockets_.erase(socket);
  socket->destroy();
  co_return result;
}

Task<SpeedDownload> TunnelSpeedTransport::download(SpeedGrant grant, int64_t budget, Duration limit,
                                                   std::function<bool()> keepGoing) {
  auto self = shared_from_this();
  if (closed_) throw SpeedAbort("cancelled");
  std::shared_ptr<SpeedPointClient> client;
  try {
    client = SpeedPointClient::create(grant);
  } catch (const SpeedPointError&) {
    throw SpeedFailure("invalid_download");
  }
  // Stored so that close() can reach the running download.
  client_ = client;
  struct Warmup {
    std::optional<int64_t> bytes;
    MonoTime at;
  };
  auto warmup = std::make_shared<Warmup>();
  // Handed to the client to call during the transfer. A closed transport is tested first, so it is
  // reported as "cancelled" even if the tunnel is down too.
  auto check = [this, keepGoing] {
    if (closed_) throw SpeedAbort("cancelled");
    if (keepGoing && !keepGoing()) throw SpeedAbort("vpn_down");
  };
  // Keeps only the first chunk's total and arrival time. That chunk includes the connection setup
  // and the wait for the reply, which would pull the measured speed down.
  auto onChunk = [warmup](int64_t total, std::chrono::microseconds) {
    if (warmup->bytes) return;
    warmup->bytes = total;
    warmup->at = scheduler().now();
  };
  std::exception_ptr failure;
  SpeedPointClient::Result result;
  const MonoTime began = scheduler().now();
  try {
    auto loading = client->download(budget, check, onChunk, limit);
    result = co_await loading;
  } catch (...) {
    // Kept until the client is closed and released, so that success and failure share that
    // cleanup; it is translated afterwards.
    failure = std::current_exception();
  }
  const MonoTime ended = scheduler().now();
  client->close();
  // Another download may have stored its own client in the meantime, and that one must stay
  // reachable for close().
  if (client_ == client) client_.reset();
  if (failure) {
    try {
      // Translates client errors into the types the runner knows; what fits none of them goes on
      // unchanged.
      std::rethrow_exception(failure);
    } catch (const SpeedPointError& e) {
      if (e.code() == "cancelled") throw SpeedAbort("cancelled");
      if (e.code() == "speed_limit") throw SpeedTimeLimit();
      if (e.code() == "invalid_download" || e.code() == "budget_exceeded")
        throw SpeedFailure(e.code());
      throw;
    } catch (const HttpClientError& e) {
      if (closed_) throw SpeedAbort("cancelled");
      // Any answer but the body asked for.
      if (e.status()) throw SpeedFailure("invalid_download");
      throw;
    } catch (...) {
      // A closed transport broke the stream: that is the cancellation, not its symptom.
      if (closed_) throw SpeedAbort("cancelled");
      throw;
    }
  }
  SpeedDownload out;
  out.bytes = result.bytes;
  out.timeCapped = result.capped;
  if (warmup->bytes) {
    // With a first chunk of 16384 bytes at 0.2 s and 5242880 bytes in all at 2.2 s, measuredBytes
    // is 5226496 and elapsed is 2 s. Without a chunk both stay zero.
    out.measuredBytes = result.bytes - *warmup->bytes;
    // The transfer's stopwatch stops at the cap.
    const MonoTime stop = std::min(ended, began + limit);
    // The first chunk can arrive after the cap, which would make the difference negative; it is
    // held at zero.
    out.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::max(stop - warmup->at, MonoTime::duration::zero()));
  }
  co_return out;
}

}  // namespace quelvo
