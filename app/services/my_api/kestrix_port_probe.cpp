// The premium node's port probe: an SSH banner on port 22, else the first fallback port that
// answers with one. Private and test networks are never probed.
#include <cstring>
#include <memory>

#include "foundation/gio_async.h"
#include "models/lenient_text.h"
#include "services/my_api/kestrix_api.h"

namespace quelvo {
namespace {

Task<GSocketConnection*> connectWithGio(std::string host, int port, GCancellable* cancel) {
  GSocketClient* client = g_socket_client_new();
  GSocketConnectable* address = g_network_address_new(host.c_str(), static_cast<guint16>(port));
  GioResult result = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_socket_client_connect_async(client, address, cancel, cb, ud);
  });
  GError* error = nullptr;
  GSocketConnection* connection = g_socket_client_connect_finish(client, result, &error);
  if (error) g_error_free(error);
  g_object_unref(address);
  g_object_unref(client);
  co_return connection;
}

KestrixProbeConnector& connectorSlot() {
  static KestrixProbeConnector slot = connectWithGio;
  return slot;
}

// Closes and releases the connection on every way out.
struct OwnedConnection {
  GSocketConnection* connection = nullptr;
  ~OwnedConnection() {
    if (!connection) return;
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
  }
};

TimerHandle cancelAfter(Duration limit, GCancellable* cancel) {
  g_object_ref(cancel);
  auto hold = std::shared_ptr<GCancellable>(cancel, [](GCancellable* c) { g_object_unref(c); });
  return scheduler().after(limit, [hold] { g_cancellable_cancel(hold.get()); });
}

bool bytesAt(const guint8* data, size_t size, int a, int b) {
  return size >= 2 && data[0] == a && data[1] == b;
}

// v4 or v6 ranges the client never probes beyond the listed prefixes.
bool privateRange(const std::string& address) {
  GInetAddress* parsed = g_inet_address_new_from_string(address.c_str());
  if (!parsed) return false;
  const guint8* bytes = g_inet_address_to_bytes(parsed);
  const size_t size = g_inet_address_get_native_size(parsed);
  bool result = false;
  if (g_inet_address_get_family(parsed) == G_SOCKET_FAMILY_IPV4) {
    result =
        (size == 4 && bytes[0] == 172 && (bytes[1] & 0xF0) == 16) || bytesAt(bytes, size, 169, 254);
  } else if (size == 16) {
    result = (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) || (bytes[0] & 0xFE) == 0xFC;
  }
  g_object_unref(parsed);
  return result;
}

// Completes `first` with the port when its probe answers, or with "auto" once every probe failed.
Task<void> awaitPoolProbe(Task<bool> probe, int port, Completer<std::optional<std::string>> first,
                          std::shared_ptr<size_t> remaining) {
  bool answered = false;
  try {
    answered = co_await probe;
  } catch (const std::exception&) {
    answered = false;
  }
  if (answered) first.complete(std::optional<std::string>(std::to_string(port)));
  if (--*remaining == 0) first.complete(std::optional<std::string>(kKestrixAutoPort));
}

}  // namespace

void KestrixApi::setProbeConnectorForTest(KestrixProbeConnector connector) {
  connectorSlot() = connector ? std::move(connector) : KestrixProbeConnector(connectWithGio);
}

bool KestrixApi::_isTestOrLocalIp(const std::string& address) {
  const std::string a = trimText(address);
  if (a.empty() || a == "127.0.0.1" || a == "::1" || a == "localhost") return true;
  for (const char* prefix : {"198.51.100.", "203.0.113.", "192.0.2.", "10.", "192.168."}) {
    if (a.rfind(prefix, 0) == 0) return true;
  }
  return privateRange(a);
}

Task<bool> KestrixApi::_probeSshBannerOnce(std::string host, int port, Duration limit) {
  const Cancellable cancel;
  ScopedTimer deadline = cancelAfter(limit, cancel.get());
  OwnedConnection owned;
  try {
    const KestrixProbeConnector connector = connectorSlot();
    Task<GSocketConnection*> connecting = connector(host, port, cancel.get());
    owned.connection = co_await connecting;
  } catch (const std::exception&) {
    co_return false;
  }
  if (!owned.connection || cancel.cancelled()) co_return false;

  deadline = cancelAfter(limit, cancel.get());
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(owned.connection));
  guint8 chunk[256];
  GioResult result = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_input_stream_read_async(input, chunk, sizeof(chunk), G_PRIORITY_DEFAULT, cancel.get(), cb,
                              ud);
  });
  GError* error = nullptr;
  const gssize read = g_input_stream_read_finish(input, result, &error);
  if (error) {
    g_error_free(error);
    co_return false;
  }
  // The first 8 bytes as Latin-1: "SSH-" is plain ASCII, so the bytes compare as they are.
  const size_t head = std::min<size_t>(static_cast<size_t>(std::max<gssize>(read, 0)), 8);
  co_return head >= 4 && std::memcmp(chunk, "SSH-", 4) == 0;
}

Task<std::optional<std::string>> KestrixApi::probeWorkingKestrixPort(std::string nodeAddress,
                                                                     std::string serviceKey) {
  const std::string host = trimText(nodeAddress);
  if (_isTestOrLocalIp(host) || KestrixApi::isKestrixOnlyPort22(serviceKey)) {
    co_return std::nullopt;
  }
  Task<bool> port22 = _probeSshBannerOnce(host, 22, kKestrixPort22ProbeLimit);
  if (co_await port22) co_return std::nullopt;

  const std::vector<int> pool = getKestrixActiveFallbackPorts(serviceKey);
  if (pool.empty()) co_return std::nullopt;
  Completer<std::optional<std::string>> first;
  auto remaining = std::make_shared<size_t>(pool.size());
  for (int port : pool) {
    Task<bool> probe = _probeSshBannerOnce(host, port, kKestrixPoolProbeLimit);
    spawn(awaitPoolProbe(probe, port, first, remaining), "kestrix port probe");
  }
  Task<std::optional<std::string>> winner = first.future();
  co_return co_await winner;
}

}  // namespace quelvo
