/*
 * Runs a small blocking HTTPS server: one thread accepts, and each accepted socket gets a thread
 * that does the TLS handshake, reads request heads and writes scripted replies until the client
 * leaves or the server stops. The test's calls and these threads meet in Impl under one mutex, and
 * a condition variable wakes bodies that wait for released bytes. Replies are picked by the number
 * of requests logged so far, so parallel connections draw from one script.
 */
#include "fakes/fake_speed_point.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace quelvo::fakes {

namespace {

// Upper bound of one held piece; bodies that are not held go out in pieces of up to 1 MiB.
constexpr size_t kPieceBytes = 16384;
constexpr size_t kHeadLimitBytes = 16384;
constexpr guint kSocketTimeoutSeconds = 60;

std::string lowerFakeSpeedPoint(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

}  // namespace

// The acceptor and connection threads use this object through a plain pointer, so they must be
// joined before it goes. The listener and certificate are set before the first thread starts and
// are read without the lock.
struct FakeSpeedPoint::Impl {
  std::string address;
  GSocket* listener = nullptr;
  GTlsCertificate* certificate = nullptr;
  GCancellable* stopping = g_cancellable_new();
  std::thread acceptor;
  std::vector<std::thread> connections;

  // Guards the fields below and also the connections vector above.
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<SpeedReply> replies;
  std::vector<SpeedRequest> log;
  // Both counts are running totals over all connections; released minus heldSent is what may still
  // go out.
  int64_t released = 0;
  int64_t heldSent = 0;
  bool releaseAll = false;
  bool stopped = false;
  int handshakes = 0;
  int failedHandshakes = 0;

  // Also runs when the constructor throws, hence the null checks: the certificate may not be
  // loaded by then.
  ~Impl() {
    if (listener) g_object_unref(listener);
    if (certificate) g_object_unref(certificate);
    g_object_unref(stopping);
  }

  // The caller holds the mutex. With two replies scripted, requests 0, 1 and 2 get the first, the
  // second and the second again.
  SpeedReply replyFor(size_t index) const {
    if (replies.empty()) return SpeedReply{};
    return replies[std::min(index, replies.size() - 1)];
  }

  static bool writeAll(GOutputStream* out, const std::string& bytes, GCancellable* c) {
    return g_output_stream_write_all(out, bytes.data(), bytes.size(), nullptr, c, nullptr);
  }

  // Blocks until `want` held bytes may go (or fewer when stopping); answers how many may.
  size_t awaitRelease(size_t want) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopped || releaseAll || released > heldSent; });
    if (stopped) return 0;
    // With 20000 bytes released and pieces of 16384 wanted, the first call grants 16384, the next
    // 3616, and a third waits.
    const size_t allowed =
        releaseAll ? want : std::min<size_t>(want, static_cast<size_t>(released - heldSent));
    // Raised under the same lock as the wait, so two connections can't spend the same bytes. It
    // happens before the write, so the count may run slightly ahead of the socket.
    heldSent += static_cast<int64_t>(allowed);
    return allowed;
  }

  bool sendBody(GOutputStream* out, const SpeedReply& reply, int64_t total, bool chunked) {
    int64_t left = total;
    while (left > 0) {
      size_t piece = std::min<size_t>(reply.held ? kPieceBytes : 1 << 20, left);
      if (reply.held) {
        piece = awaitRelease(piece);
        // Zero comes back only when the server is stopping, since the wanted piece is at least one
        // byte.
        if (piece == 0) return false;
      }
      std::string bytes(piece, 'x');
      if (chunked) {
        char size[32];
        // Chunk sizes are hexadecimal: a piece of 16384 bytes is announced as "4000".
        g_snprintf(size, sizeof size, "%zx\r\n", piece);
        bytes = size + bytes + "\r\n";
      }
      if (!writeAll(out, bytes, stopping)) return false;
      left -= static_cast<int64_t>(piece);
    }
    // The zero-length chunk ends a chunked body; a body cut short above goes without it.
    return !chunked || writeAll(out, "0\r\n\r\n", stopping);
  }

  // Reads one request head; false when the connection ended.
  bool readHead(GInputStream* in, std::string& head) {
    head.clear();
    char c = 0;
    while (head.size() < kHeadLimitBytes) {
      // Reading byte by byte stops exactly at the blank line, so nothing of a following request on
      // this connection is swallowed.
      const gssize n = g_input_stream_read(in, &c, 1, stopping, nullptr);
      if (n <= 0) return false;
      head.push_back(c);
      if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return true;
    }
    return false;
  }

  void serve(GSocketConnection* connection) {
    GIOStream* tls =
        G_IO_STREAM(g_tls_server_connection_new(G_IO_STREAM(connection), certificate, nullptr));
    if (!tls) {
      g_object_unref(connection);
      return;
    }
    const bool shook = g_tls_connection_handshake(G_TLS_CONNECTION(tls), stopping, nullptr);
    {
      // A failed handshake counts in both totals.
      std::lock_guard lock(mutex);
      ++handshakes;
      if (!shook) ++failedHandshakes;
    }
    std::string head;
    // The loop serves further requests on the same connection. After a failed handshake it is
    // skipped, but the cleanup below still runs.
    while (shook && readHead(g_io_stream_get_input_stream(tls), head)) {
      SpeedRequest request;
      const size_t firstEnd = head.find("\r\n");
      const std::string line = head.substr(0, firstEnd);
      // For "GET /download?bytes=5 HTTP/1.1" the blanks are at 3 and 21, so the target is the 17
      // characters from 4.
      const size_t s1 = line.find(' ');
      const size_t s2 = line.find(' ', s1 + 1);
      request.method = line.substr(0, s1);
      request.target = line.substr(s1 + 1, s2 - s1 - 1);
      for (size_t at = firstEnd + 2; at < head.size();) {
        const size_t end = head.find("\r\n", at);
        // The head ends with an empty line, where end equals at; that stops the loop.
        if (end == std::string::npos || end == at) break;
        const std::string field = head.substr(at, end - at);
        const size_t colon = field.find(':');
        if (colon != std::string::npos) {
          const std::string name = lowerFakeSpeedPoint(field.substr(0, colon));
          std::string value = field.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          if (name == "authorization") request.authorization = value;
          if (name == "accept-encoding") request.acceptEncoding = value;
        }
        at = end + 2;
      }
      // Stays 0 when the target has no "bytes=", which gives an empty body unless the reply
      // scripts otherwise.
      int64_t count = 0;
      if (auto q = request.target.find("bytes="); q != std::string::npos)
        count = g_ascii_strtoll(request.target.c_str() + q + 6, nullptr, 10);
      SpeedReply reply;
      {
        // Picking the reply and logging the request under one lock keeps both in the same order;
        // the log size before the push is this request's index.
        std::lock_guard lock(mutex);
        reply = replyFor(log.size());
        log.push_back(request);
      }
      // For bytes=100 and extraBytes=10 the reply says "Content-Length: 100" but carries 110 bytes
      // in chunks.
      const bool chunked = reply.extraBytes > 0;
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\n";
      const std::string length = reply.contentLength.value_or(std::to_string(count));
      if (!length.empty()) out += "Content-Length: " + length + "\r\n";
      if (chunked) out += "Transfer-Encoding: chunked\r\n";
      for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
      out += "\r\n";
      GOutputStream* stream = g_io_stream_get_output_stream(tls);
      if (!writeAll(stream, out, stopping)) break;
      int64_t total = count + reply.extraBytes;
      // Without chunks a scripted length also sets the body size: "500" sends 500 bytes even when
      // 100 were asked for.
      if (!chunked && reply.contentLength && !reply.contentLength->empty())
        total = g_ascii_strtoll(reply.contentLength->c_str(), nullptr, 10);
      if (!sendBody(stream, reply, total, chunked)) break;
    }
    // The socket goes first: a TLS close would wait to write its alert to a peer that no
    // longer reads.
    g_socket_close(g_socket_connection_get_socket(connection), nullptr);
    g_io_stream_close(tls, nullptr, nullptr);
    g_object_unref(tls);
    g_object_unref(connection);
  }

  void acceptLoop() {
    while (true) {
      GSocket* socket = g_socket_accept(listener, stopping, nullptr);
      if (!socket) return;
      // No blocking step of a connection lasts past this, whatever the client does.
      g_socket_set_timeout(socket, kSocketTimeoutSeconds);
      GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
      g_object_unref(socket);
      // The check and the insertion share one lock, so a connection is either dropped here or in
      // the vector for the destructor to join.
      std::lock_guard lock(mutex);
      if (stopped) {
        g_object_unref(connection);
        return;
      }
      connections.emplace_back([this, connection] { serve(connection); });
    }
  }
};

namespace {

GSocket* bindOn(const std::string& address) {
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  if (!socket) return nullptr;
  GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
  GSocketAddress* where = g_inet_socket_address_new(inet, FakeSpeedPoint::kPort);
  g_object_unref(inet);
  // TRUE allows the address to be reused, so connections lingering from an earlier server don't
  // block the bind.
  const bool ok = g_socket_bind(socket, where, TRUE, nullptr) && g_socket_listen(socket, nullptr);
  g_object_unref(where);
  if (!ok) {
    g_object_unref(socket);
    return nullptr;
  }
  return socket;
}

}  // namespace

FakeSpeedPoint::FakeSpeedPoint(IdentityFor identity, std::optional<std::string> address)
    : impl_(std::make_shared<Impl>()) {
  if (address) {
    impl_->listener = bindOn(*address);
    impl_->address = *address;
  } else {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> part(1, 254);
    // An address already taken makes bindOn answer null, and another random one is tried, up to 64
    // times.
    for (int tries = 0; tries < 64 && !impl_->listener; ++tries) {
      impl_->address = "127." + std::to_string(part(random)) + "." + std::to_string(part(random)) +
                       "." + std::to_string(part(random));
      impl_->listener = bindOn(impl_->address);
    }
  }
  if (!impl_->listener) throw std::runtime_error("speed point: no address to listen on");
  // Called after the bind, because only then is the address for the certificate settled.
  const Identity files = identity(impl_->address);
  GError* error = nullptr;
  impl_->certificate = g_tls_certificate_new_from_files(files.certificateFile.c_str(),
                                                        files.keyFile.c_str(), &error);
  if (!impl_->certificate) {
    const std::string why = error ? error->message : "unreadable";
    if (error) g_error_free(error);
    throw std::runtime_error("speed point: certificate not read: " + why);
  }
  // Started last: an exception above leaves no thread to join, and the thread finds every field it
  // reads already set.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

FakeSpeedPoint::~FakeSpeedPoint() {
  {
    // Set under the mutex, so a thread that has just tested the flag can't go to sleep and miss
    // the wake-up.
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = true;
  }
  impl_->changed.notify_all();
  // Ends blocked accepts, reads and writes; the condition variable doesn't watch the cancellable,
  // so it needed its own notify.
  g_cancellable_cancel(impl_->stopping);
  g_socket_close(impl_->listener, nullptr);
  // The acceptor is joined first, so that no connection thread is added after the swap below.
  impl_->acceptor.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    threads.swap(impl_->connections);
  }
  // Joined without the lock, because a connection thread may still need the mutex to finish.
  for (auto& t : threads) t.join();
}

const std::string& FakeSpeedPoint::address() const { return impl_->address; }
std::string FakeSpeedPoint::url() const {
  return "https://" + impl_->address + ":" + std::to_string(kPort);
}

void FakeSpeedPoint::script(std::vector<SpeedReply> replies) {
  std::lock_guard lock(impl_->mutex);
  // The request count is not reset: after three requests, a new script of two replies answers the
  // fourth with its last one.
  impl_->replies = std::move(replies);
}

void FakeSpeedPoint::release(int64_t bytes) {
  {
    std::lock_guard lock(impl_->mutex);
    // Bytes released before a body starts are kept and used by the next held one.
    impl_->released += bytes;
  }
  impl_->changed.notify_all();
}

void FakeSpeedPoint::releaseAll() {
  {
    std::lock_guard lock(impl_->mutex);
    // Never cleared, so later held bodies go out without waiting too.
    impl_->releaseAll = true;
  }
  impl_->changed.notify_all();
}

int64_t FakeSpeedPoint::heldSent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->heldSent;
}

std::vector<SpeedRequest> FakeSpeedPoint::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}
size_t FakeSpeedPoint::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.size();
}
int FakeSpeedPoint::handshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->handshakes;
}
int FakeSpeedPoint::failedHandshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->failedHandshakes;
}

}  // namespace quelvo::fakes
