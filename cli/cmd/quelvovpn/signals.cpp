/*
 * Turns signals into a cancel call made on an ordinary thread. The constructor saves the terminal,
 * installs the handlers and starts the watcher; the destructor undoes this in reverse. The pipe
 * and saved settings are globals because a signal handler gets no object, so only one SignalCancel
 * may live at a time.
 */
#include "signals.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quelvovpn::cmd {

namespace {

// The handler only writes the signal's number to this pipe; the watcher does the rest.
int gPipe[2] = {-1, -1};
struct sigaction gOldInt, gOldTerm;
termios gTerminal;
bool gHaveTerminal = false;

// No signal has number 0, so this byte cannot be mistaken for one.
constexpr char kStop = 0;

void onSignal(int sig) {
  // The write may change errno under the code that was interrupted.
  const int saved = errno;
  const char b = static_cast<char>(sig);
  (void)!::write(gPipe[1], &b, 1);
  errno = saved;
}

void restoreTerminal() {
  if (gHaveTerminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &gTerminal);
}

}  // namespace

SignalCancel::SignalCancel(std::function<void()> cancel) : cancel_(std::move(cancel)) {
  if (::pipe2(gPipe, O_CLOEXEC) != 0) return;
  gHaveTerminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &gTerminal) == 0;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, &gOldInt);
  ::sigaction(SIGTERM, &sa, &gOldTerm);
  watcher_ = std::thread([this] { watch(); });
}

SignalCancel::~SignalCancel() {
  if (gPipe[1] < 0) return;
  ::sigaction(SIGINT, &gOldInt, nullptr);
  ::sigaction(SIGTERM, &gOldTerm, nullptr);
  // The handlers are already gone, so this byte is the last in the pipe: signals caught earlier
  // are still read before the watcher stops.
  const char b = kStop;
  (void)!::write(gPipe[1], &b, 1);
  if (watcher_.joinable()) watcher_.join();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void SignalCancel::watch() {
  bool signalled = false;
  for (;;) {
    char b = kStop;
    const ssize_t n = ::read(gPipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || b == kStop) break;
    restoreTerminal();
    if (!signalled) cancel_();
    signalled = true;
  }
  // The command may have changed the terminal again after the signal, so it is put back once more
  // at the end.
  if (signalled) restoreTerminal();
}

}  // namespace quelvovpn::cmd
