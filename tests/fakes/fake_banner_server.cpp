/*
 * Opens TCP listeners on loopback and gives each accepted connection the answer scripted for its
 * port. open() makes a socket service and ties its "incoming" signal to a Port record, which
 * onIncoming reads anew at each connection, so script() can change the answer between connections.
 * A port that must leave handshakes hanging has no service: openUnanswered() builds it from raw
 * sockets instead. Connections that stay open are kept in held_, and the destructor releases them
 * with the services and sockets.
 */
#include "fakes/fake_banner_server.h"

#include <cstring>
#include <stdexcept>

namespace quelvo::fakes {

// The signal handler gets the address of this record, so it lives behind a unique_ptr and stays
// put while the map changes. A null service marks a port that accepts nothing: an unanswered or a
// refusing one.
struct FakeBannerServer::Port {
  FakeBannerServer* owner = nullptr;
  int64_t number = 0;
  BannerAnswer answer = BannerAnswer::banner;
  GSocketService* service = nullptr;
  int accepted = 0;
  int delayMs = 0;
};

namespace {

const char kFakeBanner[] = "SSH-2.0-OpenSSH_9.6\r\n";

void fakeBannerWrite(GSocketConnection* connection) {
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  // strlen leaves out the terminating NUL, so the client gets just the banner line. A failed write
  // is ignored, since the client may have hung up already.
  g_output_stream_write_all(out, kFakeBanner, strlen(kFakeBanner), nullptr, nullptr, nullptr);
}

// Owns the reference taken when the timer was set. Removing the source after one run keeps that
// reference from being dropped twice.
gboolean fakeBannerLate(gpointer data) {
  auto* connection = static_cast<GSocketConnection*>(data);
  fakeBannerWrite(connection);
  g_object_unref(connection);
  return G_SOURCE_REMOVE;
}

}  // namespace

FakeBannerServer::FakeBannerServer() = default;

// A delayed banner may still be pending here. Its timer holds its own reference to the connection
// and no pointer to this object, so it later fails to write to the closed stream and just drops
// the reference.
FakeBannerServer::~FakeBannerServer() {
  for (auto& [number, port] : ports_) {
    if (port->service == nullptr) continue;
    g_socket_service_stop(port->service);
    g_socket_listener_close(G_SOCKET_LISTENER(port->service));
    g_object_unref(port->service);
  }
  for (GSocket* socket : sockets_) {
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
  }
  for (GSocketConnection* c : held_) {
    g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
    g_object_unref(c);
  }
}

int64_t FakeBannerServer::openUnanswered() {
  GSocket* listener =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  if (listener == nullptr) throw std::runtime_error("no socket");
  // Stored before the checks below can throw, so the destructor releases it on failure too.
  sockets_.push_back(listener);
  GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
  // Port 0 lets the kernel pick a free port; the real number is read back after the bind.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  const gboolean bound = g_socket_bind(listener, address, TRUE, nullptr);
  g_object_unref(address);
  // The backlog takes effect in g_socket_listen, so it has to be set first. On Linux a backlog of
  // 0 still admits one connection, which is why the queue must be filled as well.
  g_socket_set_listen_backlog(listener, 0);
  if (!bound || !g_socket_listen(listener, nullptr)) throw std::runtime_error("listen failed");
  GSocketAddress* local = g_socket_get_local_address(listener, nullptr);
  const int64_t number = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
  // Fill the accept queue that nobody empties; later handshakes get no answer.
  for (int i = 0; i < 3; ++i) {
    GSocket* filler =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    if (filler == nullptr) continue;
    // A blocking connect would hang here as soon as the queue is full. Non-blocking, it returns at
    // once, and its "pending" error is ignored.
    g_socket_set_blocking(filler, FALSE);
    g_socket_connect(filler, local, nullptr, nullptr);
    // Kept open until the destructor, so the filler goes on occupying the queue.
    sockets_.push_back(filler);
  }
  g_object_unref(local);
  auto port = std::make_unique<Port>();
  port->owner = this;
  port->number = number;
  port->answer = BannerAnswer::unanswered;
  ports_[number] = std::move(port);
  return number;
}

int64_t FakeBannerServer::open(BannerAnswer answer) {
  if (answer == BannerAnswer::unanswered) return openUnanswered();
  GSocketService* service = g_socket_service_new();
  GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  // Receives the address really bound, with the port the kernel chose in place of 0.
  GSocketAddress* effective = nullptr;
  GError* error = nullptr;
  const gboolean added =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
  g_object_unref(address);
  if (!added) {
    const std::string why = error != nullptr ? error->message : "listen failed";
    if (error != nullptr) g_error_free(error);
    g_object_unref(service);
    throw std::runtime_error(why);
  }
  const int64_t number = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  auto port = std::make_unique<Port>();
  port->owner = this;
  port->number = number;
  port->answer = answer;
  port->service = service;
  // The raw pointer stays valid after the move below, which hands over ownership without moving
  // the record.
  g_signal_connect(service, "incoming", G_CALLBACK(onIncoming), port.get());
  g_socket_service_start(service);
  ports_[number] = std::move(port);
  // Must follow the insertion, because script() looks the port up with at(). For refuse it closes
  // the listener just opened: the port was needed to obtain a number.
  script(number, answer);
  return number;
}

// Throws std::out_of_range for a number that open() did not return. Once a port refuses, its
// service is gone, and a later call changes the stored answer without listening again.
void FakeBannerServer::script(int64_t number, BannerAnswer answer) {
  Port& port = *ports_.at(number);
  port.answer = answer;
  // Refusing: nothing listens on the port any more (it stays reserved by this object).
  if (answer == BannerAnswer::refuse && port.service != nullptr) {
    g_socket_service_stop(port.service);
    g_socket_listener_close(G_SOCKET_LISTENER(port.service));
    g_object_unref(port.service);
    port.service = nullptr;
  }
}

void FakeBannerServer::setDelay(int64_t number, int delayMs) {
  ports_.at(number)->delayMs = delayMs;
}

// An unknown port counts as 0 here, whereas script() and setDelay() throw.
int FakeBannerServer::accepted(int64_t number) const {
  auto it = ports_.find(number);
  return it == ports_.end() ? 0 : it->second->accepted;
}

int FakeBannerServer::acceptedTotal() const {
  int total = 0;
  for (const auto& [number, port] : ports_) total += port->accepted;
  return total;
}

gboolean FakeBannerServer::onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                                      gpointer data) {
  auto* port = static_cast<Port*>(data);
  // Counted before the answer is chosen, so connections that are closed at once count too.
  ++port->accepted;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  auto send = [&](const char* text) {
    g_output_stream_write_all(out, text, strlen(text), nullptr, nullptr, nullptr);
  };
  switch (port->answer) {
    case BannerAnswer::banner:
      if (port->delayMs > 0) {
        // The timer gets a reference of its own, apart from the one in held_, and fakeBannerLate
        // releases it.
        g_timeout_add(static_cast<guint>(port->delayMs), fakeBannerLate, g_object_ref(connection));
      } else {
        fakeBannerWrite(connection);
      }
      // The service drops its reference after the signal; without this one the connection would be
      // finalized and closed, and the client would see an end of stream.
      port->owner->held_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
      break;
    case BannerAnswer::otherData:
      send("HTTP/1.1 400 Bad Request\r\n\r\n");
      port->owner->held_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
      break;
    case BannerAnswer::silence:
      port->owner->held_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
      break;
    case BannerAnswer::close:
    case BannerAnswer::refuse:
    case BannerAnswer::unanswered:
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      break;
  }
  return TRUE;
}

}  // namespace quelvo::fakes
