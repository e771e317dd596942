/*
 * Starts a child with its three standard streams on pipes, then serves all of them from one poll
 * loop until both outputs have ended, and only then collects the exit status. Pipe owns its
 * descriptors, so early returns close whatever is still open; an end set to -1 is closed and drops
 * out of the polling. Input goes through writeNoSigpipe, which turns a vanished reader into an
 * ordinary error.
 */
#include "internal/base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace quelvovpn::base {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  // Close-on-exec keeps these descriptors out of the child, apart from the copies dup2 places at
  // 0, 1 and 2.
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void closeEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

// A program that exits before reading its input must give us EPIPE, not kill us with SIGPIPE.
ssize_t writeNoSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeSet, previous;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  // A SIGPIPE already pending belongs to someone else and must stay pending, so it is noted before
  // the write.
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const ssize_t w = ::write(fd, data, size);
  const int saved = errno;
  if (w < 0 && saved == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
    const timespec zero{0, 0};
    // Takes the signal this write raised off the queue with no waiting; otherwise it would be
    // delivered once the mask is restored.
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The caller decides by errno, which the signal calls may have changed.
  errno = saved;
  return w;
}

}  // namespace

Result<ProcessResult> runProgram(const std::vector<std::string>& argv, const std::string& input) {
  if (argv.empty()) return newError("no program to run");
  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) return sysError("pipe", errno);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err.fd[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The pointers refer to argv's own strings, and the list must end in a null pointer.
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) return sysError("start " + argv[0], rc);
  // The parent must drop the child's ends: while it held a write end of an output pipe, reading
  // would never reach the end of the stream.
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);
  ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);

  ProcessResult result;
  std::size_t written = 0;
  // With nothing to send, closing at once gives the program end of input immediately.
  if (input.empty()) in.closeEnd(1);
  // Feed standard input while draining both outputs, so a chatty program never blocks us.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    int idxIn = -1, idxOut = -1, idxErr = -1;
    // Only open ends are polled, so positions shift; each index remembers where its entry landed,
    // or -1.
    if (in.fd[1] >= 0) fds[idxIn = n++] = {in.fd[1], POLLOUT, 0};
    if (out.fd[0] >= 0) fds[idxOut = n++] = {out.fd[0], POLLIN, 0};
    if (err.fd[0] >= 0) fds[idxErr = n++] = {err.fd[0], POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (idxIn >= 0 && fds[idxIn].revents) {
      const ssize_t w = writeNoSigpipe(in.fd[1], input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      // On a real failure such as EPIPE the rest of the input is given up, but the outputs are
      // still collected.
      if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written >= input.size()) in.closeEnd(1);
    }
    auto drain = [](Pipe& p, pollfd& f, std::string& into) {
      if (!f.revents) return;
      char buf[4096];
      const ssize_t r = ::read(p.fd[0], buf, sizeof buf);
      if (r > 0) {
        into.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        p.closeEnd(0);
      }
    };
    if (idxOut >= 0) drain(out, fds[idxOut], result.out);
    if (idxErr >= 0) drain(err, fds[idxErr], result.err);
  }
  // The program may close its outputs while still reading; ending its input keeps waitpid from
  // waiting on it forever.
  in.closeEnd(1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return sysError("wait " + argv[0], errno);
  }
  // Exit code 3 is returned as 3; death by a signal gives -1, which success() does not accept.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quelvovpn::base
