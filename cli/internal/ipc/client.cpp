/*
 * Talks to the daemon over a non-blocking Unix socket, one JSON object per line. Dial opens the
 * connection and hands over a Client that owns the descriptor. Call and Subscribe both hold the
 * mutex, send a numbered request and read lines through readLine and decodeResponse; Call stops at
 * its reply, Subscribe goes on until its callback or an error ends it. When the socket is not
 * ready, send and readLine sleep in waitFd, which also watches the context's wake descriptor, so a
 * cancelled command does not hang.
 */
#include "internal/ipc/client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "kestrix/core/scrub/scrub.h"

namespace quelvovpn::ipc {

const base::Error ErrNoDaemon = base::newError("no QuelvoVPN daemon is listening");

namespace {

const base::Error ErrClosedByDaemon = base::newError("the daemon closed the connection");

// Both errors are wrapped with %w, so a caller can match ErrNoDaemon and still find the system
// error behind it; reportError needs both to tell a refused access from an absent daemon.
base::Error noDaemon(const std::string& path, const base::Error& cause) {
  return base::errorf("%w (%s): %w", ErrNoDaemon, path, cause);
}

}  // namespace

std::string socketPath(const std::string& given) {
  if (!given.empty()) return given;
  if (auto v = base::getEnv(kSocketEnv); !v.empty()) return v;
  return kDefaultSocketPath;
}

base::Result<std::unique_ptr<Client>> Dial(const base::Context& ctx, const std::string& given) {
  const std::string path = socketPath(given);
  if (auto err = ctx.err()) return noDaemon(path, err);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path has a fixed size and the path needs a terminating zero, hence >= and not >. With the
  // 108 bytes of Linux the longest path is 107. The zero itself comes from the initialised addr,
  // as memcpy copies the text alone.
  if (path.size() >= sizeof addr.sun_path)
    return noDaemon(path, base::sysError("connect", ENAMETOOLONG));
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return noDaemon(path, base::sysError("socket", errno));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) {
      // Saved first, because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return noDaemon(path, base::sysError("connect", e));
    }
    // A full backlog: wait for the daemon to accept, or for the context to end.
    pollfd fds[2] = {{fd, POLLOUT, 0}, {ctx.wakeFd(), POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
        const int e = errno;
        ::close(fd);
        return noDaemon(path, base::sysError("connect", e));
      }
      if (ctx.done()) {
        ::close(fd);
        return noDaemon(path, ctx.err());
      }
      if (fds[0].revents) break;
    }
    int soErr = 0;
    socklen_t len = sizeof soErr;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
    if (soErr != 0) {
      ::close(fd);
      return noDaemon(path, base::sysError("connect", soErr));
    }
  }
  return std::unique_ptr<Client>(new Client(fd, path));
}

Client::~Client() { Close(); }

// Setting fd_ to -1 makes a second Close do nothing, so the destructor may follow an explicit
// Close, and it lets send refuse a closed connection.
void Client::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

base::Error Client::waitFd(const base::Context& ctx, short events) {
  pollfd fds[2] = {{fd_, events, 0}, {ctx.wakeFd(), POLLIN, 0}};
  for (;;) {
    if (ctx.done()) return ctx.err();
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::sysError("poll", errno);
    }
    // Checked before the socket's readiness, so that cancellation wins when both arrive together.
    if (ctx.done()) return ctx.err();
    // revents can also hold POLLHUP or POLLERR, which poll reports unasked. Those count as ready
    // too, and the caller's next send or recv then meets the actual error.
    if (fds[0].revents) return nullptr;
  }
}

base::Error Client::send(const base::Context& ctx, std::string_view method,
                         const std::optional<Json>& params, std::string& id) {
  if (fd_ < 0) return base::newError("the daemon connection is closed");
  id = std::to_string(++counter_);
  Json req = Json::object();
  req["id"] = id;
  req["method"] = std::string(method);
  if (params) req["params"] = *params;
  const std::string line = base::encodeCompact(req) + "\n";
  std::size_t off = 0;
  while (off < line.size()) {
    // The kernel may take only part of the line, so off tracks what is sent and the loop continues
    // from there. MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it
    // SIGPIPE could end the process.
    const ssize_t n = ::send(fd_, line.data() + off, line.size() - off, MSG_NOSIGNAL);
    if (n >= 0) {
      off += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return base::sysError("write", errno);
    if (auto err = waitFd(ctx, POLLOUT)) return base::errorf("write: %w", err);
  }
  return nullptr;
}

// One recv may bring half a line or several, so buf_ keeps what follows the newline for the next
// call. Data already buffered is served before the socket is read again.
base::Result<std::string> Client::readLine(const base::Context& ctx) {
  std::size_t scanned = 0;
  for (;;) {
    if (auto nl = buf_.find('\n', scanned); nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return line;
    }
    // What is in the buffer has no newline, so the next search starts at the new bytes and a long
    // line is not scanned again from its start.
    scanned = buf_.size();
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buf_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // The daemon has ended the stream. An unfinished line left in buf_ is not returned.
    if (n == 0) return ErrClosedByDaemon;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return base::sysError("read", errno);
    if (auto err = waitFd(ctx, POLLIN)) return base::errorf("read: %w", err);
  }
}

base::Result<Response> decodeResponse(std::string_view line) {
  auto parsed = base::parseJSON(line);
  if (!parsed.ok()) return parsed.error();
  try {
    Response r;
    base::FieldReader fr(*parsed, "Response");
    if (!parsed->is_object())
      throw base::DecodeFailure("cannot unmarshal null into a value of type Response");
    fr.text("id", r.ID);
    fr.boolean("ok", r.OK);
    if (const Json* d = fr.find("data")) r.Data = *d;
    if (const Json* e = fr.find("error")) {
      base::FieldReader er(*e, "Error");
      ipc::Error err("", "");
      er.text("code", err.Code);
      er.text("message", err.Message);
      err.Message =
          kestrix::core::scrub::scrubText(err.Message);  // printed; it may quote what it was sent
      r.Err = std::move(err);
    }
    fr.text("event", r.Event);
    return r;
  } catch (const base::DecodeFailure& f) {
    return base::decodeError(f);
  }
}

base::Error Client::Call(const base::Context& ctx, std::string_view method,
                         const std::optional<Json>& params, Json* data) {
  // Held until the reply is read, so that two threads cannot take each other's lines from the
  // shared buffer.
  std::lock_guard lock(mu_);
  std::string id;
  if (auto err = send(ctx, method, params, id)) return err;
  for (;;) {
    auto line = readLine(ctx);
    if (!line.ok()) return line.error();
    auto resp = decodeResponse(*line);
    if (!resp.ok()) return base::errorf("daemon sent a line that is not JSON: %w", resp.error());
    // Events carrying a different id, such as those of an earlier subscription on this connection,
    // are passed over.
    if (!resp->Event.empty() && resp->ID != id) continue;  // another request's event
    if (!resp->OK) {
      if (resp->Err) return base::makeError<ipc::Error>(*resp->Err);
      return base::newError("the daemon refused the request without saying why");
    }
    if (data) *data = std::move(resp->Data);
    return nullptr;
  }
}

base::Error Client::Subscribe(const base::Context& ctx, std::string_view method,
                              const std::optional<Json>& params, const EventFn& fn) {
  // Held for the whole subscription. The mutex is not recursive, so fn must not use Call or
  // Subscribe on this same client, and other threads wait until the subscription ends.
  std::lock_guard lock(mu_);
  std::string id;
  if (auto err = send(ctx, method, params, id)) return err;
  for (;;) {
    auto line = readLine(ctx);
    if (!line.ok()) {
      // Gives the bare context error in place of the one readLine wrapped with "read:".
      if (ctx.done()) return ctx.err();
      return line.error();
    }
    auto resp = decodeResponse(*line);
    // Unlike in Call, a line that cannot be decoded is skipped and the subscription lives on.
    if (!resp.ok()) continue;
    if (resp->Err && !resp->OK) return base::makeError<ipc::Error>(*resp->Err);
    // Points into resp, so fn must not keep the pointer after it returns.
    const ipc::Error* err = resp->Err ? &*resp->Err : nullptr;
    if (!fn(resp->ID, resp->OK, resp->Data, err, resp->Event)) return nullptr;
  }
}

base::Error Client::CheckPeerForSession() const {
  // The uid comes from the kernel through SO_PEERCRED, not from anything the daemon says about
  // itself.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return base::sysError("peer credentials", errno);
  if (cred.uid == 0) return nullptr;
  // The user's own daemon is accepted away from the default path: uid 1000 may serve uid 1000 on a
  // private socket, but at the default path only root passes.
  if (path_ != kDefaultSocketPath && cred.uid == ::getuid()) return nullptr;
  return base::errorf(
      "refusing to hand the session to the daemon on %s: it runs as uid %d, not root", path_,
      static_cast<std::int64_t>(cred.uid));
}

}  // namespace quelvovpn::ipc
