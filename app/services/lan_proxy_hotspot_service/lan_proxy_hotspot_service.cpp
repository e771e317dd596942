/*
 * Runs an HTTP and SOCKS5 proxy on a LAN address for other devices in that network. start() opens
 * a listener and spawns acceptLoop(), admit() applies the peer check and the caps, and
 * handleClient() reads the target, calls dial() and relays bytes both ways until one side ends.
 * The coroutines share one State and hold a Connection by shared pointer, while timers refer to it
 * weakly. Closing cancels pending work and closes the sockets; the coroutines then wake, see that
 * and let go. stop(), a network change and resetForTest() end in closeAll().
 */
#include "services/lan_proxy_hotspot_service/lan_proxy_hotspot_service.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/gio_async.h"
#include "foundation/log.h"
#include "foundation/notifier.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_head.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_vetting.h"
#include "services/my_vpn/watch/network_wake_watch.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

constexpr Logger kHotspotLog("LanProxyHotspotService");
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr auto kAcceptRetry = std::chrono::milliseconds(200);
constexpr std::string_view kConnectEstablished = "HTTP/1.1 200 Connection Established\r\n\r\n";

// Both counters live outside State, so connections and loops still winding down after a reset are
// seen by liveConnectionsForTest().
int liveConnections = 0;
int liveAcceptLoops = 0;

// Takes over the error and frees it, so the caller must not use it afterwards.
std::string errorText(GError* e) {
  std::string out = e != nullptr ? e->message : "unknown error";
  if (e != nullptr) g_error_free(e);
  return out;
}

// One accepted client and, once opened, its upstream.
struct Connection {
  // Both references are owned here and dropped in the destructor, not in close(), because pending
  // reads and writes still use the streams after the sockets are closed.
  GSocketConnection* client = nullptr;
  GSocketConnection* upstream = nullptr;
  std::string peer;
  Cancellable cancel;   // every read and write of both sides
  Cancellable dialing;  // the lookup and connect of the target
  bool closed = false;
  // True from the start, so a fresh connection counts toward the waiting cap until its request has
  // been parsed.
  bool waitingForHead = true;
  ScopedTimer headTimer;
  ScopedTimer connectTimer;
  ScopedTimer idleTimer;
  MonoTime lastActivity{};

  Connection() { ++liveConnections; }
  ~Connection() {
    close();
    if (upstream != nullptr) g_object_unref(upstream);
    if (client != nullptr) g_object_unref(client);
    --liveConnections;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Pending reads and writes end as cancelled; the sockets close at once, so the peers see it now.
  void close() {
    // The pumps, the timers and closeAll() can all get here for the same connection; only the
    // first call acts.
    if (closed) return;
    closed = true;
    headTimer.cancel();
    connectTimer.cancel();
    idleTimer.cancel();
    cancel.cancel();
    dialing.cancel();
    for (GSocketConnection* c : {client, upstream}) {
      if (c != nullptr) g_socket_close(g_socket_connection_get_socket(c), nullptr);
    }
  }
  GInputStream* in(GSocketConnection* c) const {
    return g_io_stream_get_input_stream(G_IO_STREAM(c));
  }
  GOutputStream* out(GSocketConnection* c) const {
    return g_io_stream_get_output_stream(G_IO_STREAM(c));
  }
};

using ConnectionPtr = std::shared_ptr<Connection>;

}  // namespace

// What the service shares among its coroutines. listener is set only while the proxy runs, which
// running() and acceptLoop() rely on. lanIp and boundPort are kept after a stop, so proxyAddress()
// goes on giving the last ones.
struct LanProxyHotspotService::State {
  LanProxyOptions options;
  GSocketListener* listener = nullptr;
  std::shared_ptr<Cancellable> accepting;
  LanAddress bound;
  std::vector<std::string> own;
  std::optional<std::string> lanIp;
  uint16_t boundPort = kLanProxyPort;
  std::vector<ConnectionPtr> open;
  Subscription networkWatch;

  std::vector<NetworkInterface> interfaces() const {
    if (options.interfaces) return options.interfaces();
    auto platform = platformService<NetworkInterfaces>();
    if (!platform) return {};
    return platform->list();
  }
  bool targetRefused(const std::string& address) const {
    if (options.targetRefused) return options.targetRefused(address);
    return lanTargetAddressRefused(address, own);
  }
  // Callers pass a pointer of their own, not an element of open, because erasing shifts the
  // elements while they are compared with c.
  void closeConnection(const ConnectionPtr& c) {
    c->close();
    std::erase(open, c);
  }
  void closeListener() {
    // The token is cancelled before the listener closes, so acceptLoop() wakes to a cancelled
    // token and leaves instead of retrying. The loop holds its own references to both.
    if (accepting) accepting->cancel();
    accepting.reset();
    if (listener != nullptr) {
      g_socket_listener_close(listener);
      g_object_unref(listener);
      listener = nullptr;
    }
    networkWatch = Subscription();
  }
  void closeAll() {
    closeListener();
    // The list is emptied first. Handlers that wake later still call closeConnection(), where
    // close() returns early and nothing is left to erase.
    const auto all = std::move(open);
    open.clear();
    for (const auto& c : all) c->close();
  }
};

namespace {

using State = LanProxyHotspotService::State;
using StatePtr = std::shared_ptr<State>;

// Returned by reference so that resetForTest() can replace the pointer; start() and stop() copy it
// and keep their State across waits.
StatePtr& lanProxyHotspotServiceSlot() {
  static StatePtr state = std::make_shared<State>();
  return state;
}

// ---- GIO steps ----

Task<std::optional<std::string>> readSome(GInputStream* in, GCancellable* cancellable) {
  // The buffer lives in the coroutine frame, so GIO can write into it until the callback resumes
  // this. End of stream (0) and an error (-1) both give none, as the connection is closed in
  // either case.
  std::string buffer(kReadChunk, '\0');
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_input_stream_read_async(in, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, cancellable, cb,
                              ud);
  });
  GError* e = nullptr;
  const gssize n = g_input_stream_read_finish(in, r, &e);
  if (e != nullptr) g_error_free(e);
  if (n <= 0) co_return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  co_return buffer;
}

// Takes the bytes by value so that they stay in the frame until the write is done. Empty input
// succeeds without a call to GIO, which lets the handlers forward leftovers without checking for
// any.
Task<bool> writeAll(GOutputStream* out, std::string bytes, GCancellable* cancellable) {
  if (bytes.empty()) co_return true;
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_output_stream_write_all_async(out, bytes.data(), bytes.size(), G_PRIORITY_DEFAULT,
                                    cancellable, cb, ud);
  });
  GError* e = nullptr;
  gsize written = 0;
  const bool ok = g_output_stream_write_all_finish(out, r, &written, &e);
  if (e != nullptr) g_error_free(e);
  co_return ok;
}

// A failed or cancelled lookup gives an empty list, which dial() reads as unreachable.
Task<std::vector<std::string>> systemResolve(std::string host, GCancellable* cancellable) {
  GResolver* resolver = g_resolver_get_default();
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_resolver_lookup_by_name_async(resolver, host.c_str(), cancellable, cb, ud);
  });
  GError* e = nullptr;
  GList* found = g_resolver_lookup_by_name_finish(resolver, r, &e);
  if (e != nullptr) g_error_free(e);
  std::vector<std::string> out;
  for (GList* l = found; l != nullptr; l = l->next) {
    gchar* text = g_inet_address_to_string(G_INET_ADDRESS(l->data));
    out.emplace_back(text);
    g_free(text);
  }
  g_resolver_free_addresses(found);
  g_object_unref(resolver);
  co_return out;
}

// refused means that the rules here turned the target down, connectionRefused that the target
// itself did. A time-out, a failed lookup and a connection closed meanwhile count as unreachable.
enum class DialOutcome { connected, refused, unreachable, connectionRefused };

// Resolves once, vets every address and connects to the first, within the connect time-out.
Task<DialOutcome> dial(StatePtr st, ConnectionPtr c, ProxyTarget target) {
  // The name is vetted before the lookup, so a refused one causes no DNS query.
  if (lanTargetNameRefused(target.host)) co_return DialOutcome::refused;
  std::weak_ptr<Connection> weak = c;
  // One timer spans the lookup and the connect: with a limit of 10 s, a lookup of 4 s leaves 6 s
  // for connecting. It cancels only dialing, so the client side stays usable for a failure reply.
  c->connectTimer = scheduler().after(st->options.timeouts.connect, [weak] {
    if (auto alive = weak.lock()) alive->dialing.cancel();
  });
  std::vector<std::string> addresses;
  // A literal address skips the lookup but not the vetting below.
  if (g_hostname_is_ip_address(target.host.c_str())) {
    addresses.push_back(target.host);
  } else {
    const LanProxyResolve resolve = st->options.resolve ? st->options.resolve : systemResolve;
    Task<std::vector<std::string>> resolving = resolve(target.host, c->dialing.get());
    addresses = co_await resolving;
  }
  if (c->closed) co_return DialOutcome::unreachable;
  if (c->dialing.cancelled() || addresses.empty()) co_return DialOutcome::unreachable;
  // One refused address refuses the whole target, even when the first in the list would pass.
  for (const auto& a : addresses) {
    if (st->targetRefused(a)) co_return DialOutcome::refused;
  }
  // Connects to the vetted address and not to the name, because a second lookup could return an
  // address that was not vetted.
  GInetAddress* address = g_inet_address_new_from_string(addresses.front().c_str());
  if (address == nullptr) co_return DialOutcome::refused;
  GSocketAddress* endpoint = g_inet_socket_address_new(address, target.port);
  g_object_unref(address);
  GSocketClient* client = g_socket_client_new();
  // Keeps GIO from using a proxy out of the system settings, which would make the connection go to
  // a host other than the vetted one.
  g_socket_client_set_enable_proxy(client, FALSE);
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(endpoint), c->dialing.get(), cb, ud);
  });
  GError* e = nullptr;
  GSocketConnection* upstream = g_socket_client_connect_finish(client, r, &e);
  const bool refusedByTarget =
      e != nullptr && g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED);
  if (e != nullptr) g_error_free(e);
  g_object_unref(client);
  g_object_unref(endpoint);
  c->connectTimer.cancel();
  // If close() ran during the connect, it did not know this socket yet, so the new connection is
  // dropped here instead of being stored.
  if (upstream == nullptr || c->closed) {
    if (upstream != nullptr) g_object_unref(upstream);
    co_return refusedByTarget ? DialOutcome::connectionRefused : DialOutcome::unreachable;
  }
  c->upstream = upstream;
  co_return DialOutcome::connected;
}

// The timer is not restarted for each chunk. When it fires, it compares the quiet time with the
// limit and waits for the rest: with a limit of 60 s and the last chunk at 45 s, it finds 15 s of
// quiet at 60 s and comes back after another 45 s.
void armIdle(StatePtr st, std::weak_ptr<Connection> weak, Duration wait) {
  auto c = weak.lock();
  if (!c || c->closed) return;
  c->idleTimer = scheduler().after(wait, [st, weak] {
    auto c = weak.lock();
    if (!c || c->closed) return;
    const auto quiet = std::chrono::duration_cast<Duration>(scheduler().now() - c->lastActivity);
    const Duration idle = st->options.timeouts.idle;
    if (quiet >= idle) {
      kHotspotLog.debug("idle connection of {} closed", c->peer);
      st->closeConnection(c);
      return;
    }
    armIdle(st, weak, idle - quiet);
  });
}

// One direction of the relay; whichever side ends first ends both.
Task<void> pump(StatePtr st, ConnectionPtr c, GInputStream* from, GOutputStream* to) {
  while (!c->closed) {
    // A chunk is written out before the next one is read, so a slow receiver slows the sender and
    // a direction holds at most one chunk of 16 KiB.
    Task<std::optional<std::string>> reading = readSome(from, c->cancel.get());
    std::optional<std::string> chunk = co_await reading;
    if (!chunk || c->closed) break;
    // Both directions share this time, so a long download keeps a connection open whose client
    // sends nothing.
    c->lastActivity = scheduler().now();
    Task<bool> writing = writeAll(to, std::move(*chunk), c->cancel.get());
    const bool written = co_await writing;
    if (!written) break;
  }
  // Closing cancels the reads and writes of the other pump, which then ends too. An end of stream
  // is therefore not passed on as a half-close.
  st->closeConnection(c);
}

Task<void> relay(StatePtr st, ConnectionPtr c) {
  // Idle time counts from the start of the relay, not from the accept.
  c->lastActivity = scheduler().now();
  armIdle(st, c, st->options.timeouts.idle);
  // The upstream pump runs on its own while the client pump is awaited below; both have to run at
  // once, since either side may send first.
  spawn(pump(st, c, c->in(c->upstream), c->out(c->client)), "lan proxy upstream");
  Task<void> clientSide = pump(st, c, c->in(c->client), c->out(c->upstream));
  co_await clientSide;
}

// Reads one more chunk into the buffer; false when the client ended or the connection closed.
Task<bool> readMore(ConnectionPtr c, std::string& buffer) {
  // The caller's buffer is used again after the wait, so the caller has to await this task to its
  // end.
  Task<std::optional<std::string>> reading = readSome(c->in(c->client), c->cancel.get());
  std::optional<std::string> chunk = co_await reading;
  if (!chunk || c->closed) co_return false;
  buffer += *chunk;
  co_return true;
}

Task<void> replyAndClose(StatePtr st, ConnectionPtr c, std::string bytes) {
  // The result is not looked at, since the connection closes whether or not the reply went out.
  Task<bool> writing = writeAll(c->out(c->client), std::move(bytes), c->cancel.get());
  co_await writing;
  st->closeConnection(c);
}

SocksReply socksFailure(DialOutcome outcome) {
  switch (outcome) {
    case DialOutcome::refused:
      return SocksReply::notAllowed;
    case DialOutcome::connectionRefused:
      return SocksReply::connectionRefused;
    default:
      return SocksReply::hostUnreachable;
  }
}

Task<void> handleSocks(StatePtr st, ConnectionPtr c, std::string buffer) {
  SocksGreeting greeting = parseSocksGreeting(buffer);
  // The longest greeting is 2 + 255 = 257 bytes, so the loop ends by then and needs no size limit
  // of its own.
  while (greeting.step == SocksStep::incomplete) {
    Task<bool> more = readMore(c, buffer);
    if (!co_await more) co_return st->closeConnection(c);
    greeting = parseSocksGreeting(buffer);
  }
  if (greeting.step == SocksStep::refused) {
    // 0xFF in place of a method tells a SOCKS5 client that none of its methods is acceptable.
    Task<void> refusing =
        replyAndClose(st, c, std::string{static_cast<char>(kSocksVersion), '\xFF'});
    co_return co_await refusing;
  }
  Task<bool> answering = writeAll(
      c->out(c->client), std::string{static_cast<char>(kSocksVersion), '\0'}, c->cancel.get());
  if (!co_await answering || c->closed) co_return st->closeConnection(c);
  // A client may send its request without waiting for the answer to its greeting; those bytes stay
  // in the buffer and are parsed before more is read.
  buffer.erase(0, greeting.length);
  SocksRequest request = parseSocksRequest(buffer);
  while (request.step == SocksStep::incomplete) {
    Task<bool> more = readMore(c, buffer);
    if (!co_await more || buffer.size() > kLanProxyMaxHead) co_return st->closeConnection(c);
    request = parseSocksRequest(buffer);
  }
  if (request.step == SocksStep::refused) {
    Task<void> refusing = replyAndClose(st, c, socksReply(request.refusal));
    co_return co_await refusing;
  }
  // From here the connection no longer counts toward the waiting cap, and the head time-out ends;
  // dial() sets a timer of its own.
  c->waitingForHead = false;
  c->headTimer.cancel();
  Task<DialOutcome> dialing = dial(st, c, request.target);
  const DialOutcome outcome = co_await dialing;
  if (c->closed) co_return st->closeConnection(c);
  if (outcome != DialOutcome::connected) {
    Task<void> refusing = replyAndClose(st, c, socksReply(socksFailure(outcome)));
    co_return co_await refusing;
  }
  // The success reply has to reach the client ahead of any upstream byte, so it is written before
  // relay() starts reading.
  Task<bool> replying =
      writeAll(c->out(c->client), socksReply(SocksReply::succeeded), c->cancel.get());
  if (!co_await replying) co_return st->closeConnection(c);
  // Bytes after the request are payload that the client sent early. They go upstream before the
  // relay reads more, which keeps their order.
  Task<bool> early = writeAll(c->out(c->upstream), buffer.substr(request.length), c->cancel.get());
  if (!co_await early) co_return st->closeConnection(c);
  Task<void> relaying = relay(st, c);
  co_await relaying;
}

Task<void> handleClient(StatePtr st, ConnectionPtr c) {
  std::weak_ptr<Connection> weak = c;
  // Covers the whole wait for a request, the SOCKS greeting included. It is not extended by new
  // bytes, so a client that sends one now and then is still closed in time.
  c->headTimer = scheduler().after(st->options.timeouts.head, [st, weak] {
    auto alive = weak.lock();
    if (alive && alive->waitingForHead) st->closeConnection(alive);
  });
  std::string buffer;
  std::size_t searched = 0;
  std::optional<std::size_t> headEnd;
  while (!headEnd) {
    Task<bool> more = readMore(c, buffer);
    if (!co_await more) co_return st->closeConnection(c);
    // readMore() returns true only after adding at least one byte, so buffer[0] exists. No HTTP
    // method starts with byte 5, so this byte decides the protocol.
    if (static_cast<uint8_t>(buffer[0]) == kSocksVersion) {
      Task<void> socks = handleSocks(st, c, std::move(buffer));
      co_return co_await socks;
    }
    headEnd = findHeadEnd(buffer, searched);
    // The next search starts near the old end, so a head that arrives in many small pieces is not
    // searched from its beginning each time.
    searched = buffer.size();
    if (!headEnd && buffer.size() > kLanProxyMaxHead) co_return st->closeConnection(c);
  }
  std::optional<HttpProxyRequest> request;
  // A read can bring the end of the head past the limit: 16,000 bytes followed by a chunk that
  // ends the head at 16,800 exceeds 16,384. It is then not parsed and the connection closes.
  if (*headEnd <= kLanProxyMaxHead)
    request = parseProxyHead(std::string_view(buffer).substr(0, *headEnd));
  // HTTP failures close the connection without a reply, here and after dial(), whereas
  // handleSocks() sends a code for a refused request or a failed dial.
  if (!request) co_return st->closeConnection(c);
  c->waitingForHead = false;
  c->headTimer.cancel();
  Task<DialOutcome> dialing = dial(st, c, request->target);
  const DialOutcome outcome = co_await dialing;
  if (outcome != DialOutcome::connected || c->closed) co_return st->closeConnection(c);
  // For CONNECT the head is answered and removed, which leaves only what the client sent early.
  // Other requests go upstream unchanged, head included. Only this first head is parsed, so later
  // requests on the same connection reach the same upstream.
  if (request->connect) {
    Task<bool> answering =
        writeAll(c->out(c->client), std::string(kConnectEstablished), c->cancel.get());
    if (!co_await answering) co_return st->closeConnection(c);
    buffer.erase(0, *headEnd);
  }
  Task<bool> forwarding = writeAll(c->out(c->upstream), std::move(buffer), c->cancel.get());
  if (!co_await forwarding) co_return st->closeConnection(c);
  Task<void> relaying = relay(st, c);
  co_await relaying;
}

// A missing address or one that is not an IP address gives an empty string. The inner address is
// borrowed from remote and must not be released on its own.
std::string peerOf(GSocketConnection* c) {
  GSocketAddress* remote = g_socket_connection_get_remote_address(c, nullptr);
  if (remote == nullptr || !G_IS_INET_SOCKET_ADDRESS(remote)) {
    if (remote != nullptr) g_object_unref(remote);
    return {};
  }
  gchar* text =
      g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
  std::string out = text;
  g_free(text);
  g_object_unref(remote);
  return out;
}

// Takes an accepted connection, or ends it at once: a peer from elsewhere or over a cap.
void admit(const StatePtr& st, GSocketConnection* accepted) {
  const std::string peer = peerOf(accepted);
  const auto& caps = st->options.caps;
  // The caps are compared with what is open before this client is added: with a cap of 3 the third
  // client is taken and the fourth refused.
  const auto count = [&](auto pred) {
    return static_cast<int>(std::count_if(st->open.begin(), st->open.end(), pred));
  };
  std::string refusal;
  if (!lanPeerAllowed(peer, st->bound, st->own)) {
    refusal = "peer outside the network";
  } else if (static_cast<int>(st->open.size()) >= caps.total) {
    refusal = "connection cap";
  } else if (count([&](const ConnectionPtr& c) { return c->peer == peer; }) >= caps.perPeer) {
    refusal = "per-peer cap";
  } else if (count([](const ConnectionPtr& c) { return c->waitingForHead; }) >=
             caps.waitingForHead) {
    refusal = "waiting cap";
  }
  if (!refusal.empty()) {
    kHotspotLog.debug("refused {}: {}", peer, refusal);
    g_io_stream_close(G_IO_STREAM(accepted), nullptr, nullptr);
    g_object_unref(accepted);
    return;
  }
  auto c = std::make_shared<Connection>();
  // Takes over the reference that came from the accept; the destructor of Connection drops it.
  c->client = accepted;
  c->peer = peer;
  // Listed before its handler is spawned, so a handler that ends at once finds its entry to erase,
  // and closeAll() can reach it.
  st->open.push_back(c);
  spawn(handleClient(st, c), "lan proxy client");
}

// Takes its listener and token as arguments instead of reading them from State, because a stop()
// followed by start() puts new ones there while this loop may still be waiting. Comparing the
// listener with the one in State tells the old loop to leave.
Task<void> acceptLoop(StatePtr st, GSocketListener* listener, std::shared_ptr<Cancellable> cancel) {
  ++liveAcceptLoops;
  // closeListener() drops the reference held by State while an accept may be pending, so the loop
  // keeps its own until it ends.
  g_object_ref(listener);
  while (!cancel->cancelled()) {
    GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
      g_socket_listener_accept_async(listener, cancel->get(), cb, ud);
    });
    GError* e = nullptr;
    GSocketConnection* accepted = g_socket_listener_accept_finish(listener, r, nullptr, &e);
    if (accepted == nullptr) {
      const std::string why = errorText(e);
      if (cancel->cancelled() || st->listener != listener) break;
      kHotspotLog.debug("accept error: {}", why);
      // Without the pause, an error that persists, such as running out of file descriptors, would
      // make the loop spin.
      co_await sleep(kAcceptRetry);
      continue;
    }
    // An accept can complete just as the proxy stops; such a client is closed instead of being
    // added to a State that no longer listens for it.
    if (cancel->cancelled() || st->listener != listener) {
      g_io_stream_close(G_IO_STREAM(accepted), nullptr, nullptr);
      g_object_unref(accepted);
      break;
    }
    admit(st, accepted);
  }
  g_object_unref(listener);
  --liveAcceptLoops;
}

// The listener on the address and port, with the port it got; none with the error.
GSocketListener* listenOn(const std::string& address, uint16_t port, uint16_t& boundPort,
                          std::string& error) {
  GSocketListener* listener = g_socket_listener_new();
  g_socket_listener_set_backlog(listener, kLanProxyBacklog);
  GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
  if (inet == nullptr) {
    error = "not an address: " + address;
    g_object_unref(listener);
    return nullptr;
  }
  GSocketAddress* endpoint = g_inet_socket_address_new(inet, port);
  g_object_unref(inet);
  GSocketAddress* effective = nullptr;
  GError* e = nullptr;
  const bool added = g_socket_listener_add_address(listener, endpoint, G_SOCKET_TYPE_STREAM,
                                                   G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &e);
  g_object_unref(endpoint);
  if (!added) {
    error = errorText(e);
    g_object_unref(listener);
    return nullptr;
  }
  // With port 0 the system picks the port, so the number is read from the effective address.
  // boundPort is left as it was on failure.
  boundPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  return listener;
}

// The bound address moved or went away: the proxy stops.
void followNetwork(const StatePtr& st) {
  if (st->listener == nullptr) return;
  std::vector<NetworkInterface> now;
  try {
    now = st->interfaces();
  } catch (...) {
    // An interface list that cannot be read counts as empty, so the bound address is taken as
    // gone.
    now.clear();
  }
  // Chooses the address the way start() does, so another answer counts as a change even if the old
  // address still exists. The prefix length is compared too, since the bound address and its
  // prefix are what admit() passes to the peer check.
  const auto present = st->options.bindAddress ? findLanAddress(now, st->bound.address)
                                               : detectLanAddress(now).listen;
  if (present && present->address == st->bound.address &&
      present->prefixLength == st->bound.prefixLength)
    return;
  kHotspotLog.info("the LAN address {} changed; the proxy stops", st->bound.address);
  // Spawned because this is a plain callback, which cannot await the stop.
  spawn(LanProxyHotspotService::stop(), "lan proxy stop on network change");
}

// Callers give either flag or number; flag wins if both are set. An exception is logged here, so a
// preference that cannot be stored does not fail start() or stop().
Task<void> store(std::string key, std::optional<bool> flag, std::optional<int64_t> number) {
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (flag) {
      Task<bool> writing = prefs->setBool(key, *flag);
      co_await writing;
    } else if (number) {
      Task<bool> writing = prefs->setInt(key, *number);
      co_await writing;
    }
  } catch (...) {
    rethrowIfCancelled();
    kHotspotLog.warn("storing {} failed: {}", key, describeCurrentException().logLine());
  }
}

}  // namespace

std::string LanProxyHotspotService::detectLanIp() {
  const StatePtr st = lanProxyHotspotServiceSlot();
  // While the proxy runs, the answer is the address it is bound to, even if detection would now
  // choose another.
  if (st->listener != nullptr) return st->bound.address;
  try {
    const auto found = detectLanAddress(st->interfaces());
    // The earlier value is kept when nothing is found or the listing fails, so the last known
    // address comes before the fallback.
    if (found.shown) st->lanIp = found.shown;
  } catch (...) {
    kHotspotLog.debug("interface listing failed: {}", describeCurrentException().logLine());
  }
  return st->lanIp.value_or(kLanProxyFallbackAddress);
}

std::string LanProxyHotspotService::proxyAddress() {
  const StatePtr st = lanProxyHotspotServiceSlot();
  // Does no detection of its own: it joins what detectLanIp() or start() last stored, and before
  // the first start the port is the default.
  return st->lanIp.value_or(kLanProxyFallbackAddress) + ":" + std::to_string(st->boundPort);
}

bool LanProxyHotspotService::running() { return lanProxyHotspotServiceSlot()->listener != nullptr; }
uint16_t LanProxyHotspotService::boundPort() { return lanProxyHotspotServiceSlot()->boundPort; }
int LanProxyHotspotService::connectionCount() {
  return static_cast<int>(lanProxyHotspotServiceSlot()->open.size());
}
// Accept loops are included, so 0 means that neither a connection object nor a loop is left.
int LanProxyHotspotService::liveConnectionsForTest() { return liveConnections + liveAcceptLoops; }

Task<bool> LanProxyHotspotService::start() {
  const StatePtr st = lanProxyHotspotServiceSlot();
  (void)detectLanIp();
  // A second start() succeeds without effect. Nothing suspends between this check and the
  // assignment of st->listener, so two calls cannot both open one.
  if (st->listener != nullptr) co_return true;
  std::vector<NetworkInterface> interfaces;
  try {
    interfaces = st->interfaces();
  } catch (...) {
    kHotspotLog.error("LanProxyHotspotService.start error: {}",
                      describeCurrentException().logLine());
    co_return false;
  }
  const std::optional<LanAddress> bound = st->options.bindAddress
                                              ? findLanAddress(interfaces, *st->options.bindAddress)
                                              : detectLanAddress(interfaces).listen;
  if (!bound) {
    kHotspotLog.error("LanProxyHotspotService.start error: no LAN address to listen on");
    co_return false;
  }
  uint16_t port = 0;
  std::string error;
  GSocketListener* listener = listenOn(bound->address, st->options.preferredPort, port, error);
  // The preferred port may be taken; port 0 then asks for any free one, so clients need the port
  // from boundPort() rather than the preferred one.
  if (listener == nullptr) listener = listenOn(bound->address, 0, port, error);
  if (listener == nullptr) {
    kHotspotLog.error("LanProxyHotspotService.start error: {}", error);
    co_return false;
  }
  // State is filled in before acceptLoop() is spawned, because the loop compares the listener and
  // admit() reads bound and own.
  st->listener = listener;
  st->accepting = std::make_shared<Cancellable>();
  st->bound = *bound;
  st->own = ownAddresses(interfaces);
  st->boundPort = port;
  st->lanIp = bound->address;
  // The subscription is stored in State, so a strong pointer in its callback would form a cycle
  // and keep State alive.
  std::weak_ptr<State> weak = st;
  st->networkWatch = NetworkWakeWatch::events().addListener([weak] {
    if (auto alive = weak.lock()) followNetwork(alive);
  });
  spawn(acceptLoop(st, listener, st->accepting), "lan proxy accept");
  kHotspotLog.info("listening on {}:{}", bound->address, port);
  // Stored once the proxy is up; if storing fails, the proxy keeps running and start() still
  // returns true.
  Task<void> enabled = store(kLanProxyEnabledPreference, true, std::nullopt);
  co_await enabled;
  Task<void> storedPort = store(kLanProxyPortPreference, std::nullopt, port);
  co_await storedPort;
  co_return true;
}

Task<void> LanProxyHotspotService::stop() {
  const StatePtr st = lanProxyHotspotServiceSlot();
  // Closes before the first wait, so running() is already false while the preference is being
  // written. A stop caused by a network change comes through here as well and turns the stored
  // preference off; the stored port stays.
  st->closeAll();
  Task<void> disabled = store(kLanProxyEnabledPreference, false, std::nullopt);
  co_await disabled;
}

void LanProxyHotspotService::resetForTest(LanProxyOptions options) {
  // Coroutines of the old State keep it alive through their own pointers and wind down on it,
  // apart from the new one.
  lanProxyHotspotServiceSlot()->closeAll();
  lanProxyHotspotServiceSlot() = std::make_shared<State>();
  lanProxyHotspotServiceSlot()->options = std::move(options);
}

}  // namespace quelvo
