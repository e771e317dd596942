/*
 * Reads standard input through one shared buffer, with each wait also watching the command's
 * context. prompt and readSecretLine go through readLine, which, like readAll, calls fill until
 * the buffer holds enough or the end is seen. Bytes past the returned line stay buffered for the
 * next call.
 */
#include "internal/cliapp/input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "internal/base/strings.h"
#include "internal/cliapp/app.h"

namespace quelvovpn::cliapp {

const base::Error ErrEndOfInput = base::newError("EOF");

namespace {

constexpr std::size_t kReadChunk = 4096;

Input* gOverride = nullptr;

// Echo off for as long as it lives.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    // Fails when the descriptor is no terminal, such as a pipe; active_ then stays false and the
    // destructor changes nothing.
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

base::Error Input::fill(const base::Context& ctx) {
  for (;;) {
    if (ctx.done()) return ctx.err();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {ctx.wakeFd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return base::sysError("read standard input", errno);
    }
    // Checked before the input, so an ended context wins when both are ready.
    if (fds[1].revents) return ctx.err();
    if (!fds[0].revents) continue;
    char chunk[kReadChunk];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return base::sysError("read standard input", errno);
    }
    if (n == 0) {
      eof_ = true;
    } else {
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
    return nullptr;
  }
}

base::Result<std::string> Input::readLine(const base::Context& ctx) {
  for (;;) {
    if (auto nl = buf_.find('\n'); nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return line;
    }
    if (eof_) {
      if (buf_.empty()) return ErrEndOfInput;
      // Hands out an unfinished last line once and empties the buffer, so the next call gives
      // ErrEndOfInput: a, line feed, b reads as a, then b, then the error.
      return std::exchange(buf_, std::string());
    }
    if (auto err = fill(ctx)) return err;
  }
}

// Starts with whatever readLine left in the buffer. No input gives an empty text here, not an
// error.
base::Result<std::string> Input::readAll(const base::Context& ctx) {
  while (!eof_) {
    if (auto err = fill(ctx)) return err;
  }
  return std::exchange(buf_, std::string());
}

bool Input::isTerminal() const { return ::isatty(fd_) == 1; }

base::Result<std::string> Input::readSecretLine(const base::Context& ctx, std::ostream& to,
                                                std::string_view question) {
  // Lives until the return, so echo comes back on after the read, whether or not that worked.
  NoEcho quiet(fd_);
  to << question;
  to.flush();
  return readLine(ctx);
}

Input& stdinInput() {
  static Input input(STDIN_FILENO);
  return gOverride ? *gOverride : input;
}

// The pointer is kept, not owned: the object must outlive its use, and null brings back the reader
// of descriptor 0.
void setStdinInput(Input* input) { gOverride = input; }

base::Result<std::string> prompt(const base::Context& ctx, const App& app,
                                 const std::string& question) {
  app.err() << question;
  app.err().flush();
  auto line = stdinInput().readLine(ctx);
  if (!line.ok()) return line.error();
  return base::trimSpace(*line);
}

bool confirm(const base::Context& ctx, const App& app, const std::string& question) {
  auto answer = prompt(ctx, app, question + " [y/N] ");
  if (!answer.ok()) return false;
  const std::string a = base::toLower(*answer);
  return a == "y" || a == "yes";
}

}  // namespace quelvovpn::cliapp
