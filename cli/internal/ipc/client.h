#pragma once
// The client side of the daemon's control socket: newline-delimited JSON on a Unix stream
// socket, one request at a time, ids "1", "2", ... per connection, and event subscriptions.
// Every blocking step ends when the command's context ends.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/errors.h"
#include "internal/base/json.h"
#include "internal/ipc/records.h"

namespace quelvovpn::ipc {

inline constexpr const char* kDefaultSocketPath = "/run/quelvovpn/control.sock";
inline constexpr const char* kSocketEnv = "QUELVOVPN_SOCKET";
// The line reader's buffer; a longer line is still read whole.
inline constexpr std::size_t kLineBufferBytes = 1 << 20;
// The control protocol version this client speaks.
inline constexpr int kProtocolVersion = 1;

// "no QuelvoVPN daemon is listening": wrapped with the path and the system error by Dial.
extern const base::Error ErrNoDaemon;

// A refusal from the daemon; its text is the message alone.
class Error : public base::ErrorBase {
 public:
  Error(std::string code, std::string message)
      : Code(std::move(code)), Message(std::move(message)) {}
  std::string text() const override { return Message; }
  std::string Code;
  std::string Message;
};

// One line read from the daemon.
struct Response {
  std::string ID;
  bool OK = false;
  Json Data;  // null when absent
  std::optional<ipc::Error> Err;
  std::string Event;
};

// The path to dial: the given one, else QUELVOVPN_SOCKET, else the default.
std::string socketPath(const std::string& given);

class Client {
 public:
  // Receives every line of a subscription; answers whether to go on.
  using EventFn = std::function<bool(const std::string& id, bool ok, const Json& data,
                                     const ipc::Error* err, const std::string& event)>;

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends one request and reads its reply. params: absent for a call without parameters (no
  // "params" key at all). data: receives the reply's "data" (null when absent).
  base::Error Call(const base::Context& ctx, std::string_view method,
                   const std::optional<Json>& params = std::nullopt, Json* data = nullptr);

  // Call with the reply's data decoded into a record (left as it is when there is no data).
  template <class R>
  base::Error CallInto(const base::Context& ctx, std::string_view method,
                       const std::optional<Json>& params, R& out) {
    Json data;
    if (auto err = Call(ctx, method, params, &data)) return err;
    if (data.is_null()) return nullptr;
    return fromJSON(data, out);
  }

  // Sends the request, then hands every later line to fn until fn answers false (success), a
  // line carries an error with "ok" false (that error), the context ends (its error) or the
  // connection fails (the read error).
  base::Error Subscribe(const base::Context& ctx, std::string_view method,
                        const std::optional<Json>& params, const EventFn& fn);

  // Before a session is handed over: the daemon must run as root, or, on a socket path other
  // than the default, as this user.
  base::Error CheckPeerForSession() const;

  const std::string& path() const { return path_; }
  void Close();

 private:
  friend base::Result<std::unique_ptr<Client>> Dial(const base::Context& ctx,
                                                    const std::string& path);
  Client(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    buf_.reserve(kLineBufferBytes);
  }

  base::Error send(const base::Context& ctx, std::string_view method,
                   const std::optional<Json>& params, std::string& id);
  base::Result<std::string> readLine(const base::Context& ctx);
  base::Error waitFd(const base::Context& ctx, short events);

  std::mutex mu_;
  int fd_ = -1;
  std::string path_;
  std::uint64_t counter_ = 0;
  std::string buf_;
};

// Connects to the daemon's socket (path as socketPath chooses it). Failure: "%w (%s): %w" from
// ErrNoDaemon, the path and the system error (a permission error stays recognisable).
base::Result<std::unique_ptr<Client>> Dial(const base::Context& ctx, const std::string& path);

// Decodes one line; a line that is not a JSON object of the response's shape is an error.
base::Result<Response> decodeResponse(std::string_view line);

}  // namespace quelvovpn::ipc
