/*
 * Spawns a program through GLib and turns its end into one number. The constructor merges the
 * environment and starts the child; running() asks waitpid without blocking and stores the status,
 * which waitForExit() polls for. The destructor uses both to end a child that is still alive,
 * first with SIGTERM, then with SIGKILL.
 */
#include "desktop_session/child_process.h"

#include <glib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace quelvo::desktop_session {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
  gchar** environment = g_get_environ();
  for (const auto& [k, v] : env)
    environment = g_environ_setenv(environment, k.c_str(), v.c_str(), TRUE);
  std::vector<gchar*> args;
  for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  GPid pid = 0;
  const bool ok = g_spawn_async(
      nullptr, args.data(), environment, static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD),
      [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); },  // never outlive a crashed test
      nullptr, &pid, &error);
  g_strfreev(environment);
  if (!ok) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error(why);
  }
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (running()) {
    kill(pid_, SIGTERM);
    if (!waitForExit(std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  g_spawn_close_pid(pid_);
}

bool ChildProcess::running() {
  // A child can be reaped only once, so a stored status is final.
  if (status_) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    // A death by signal becomes 128 plus its number, as in shells: SIGTERM is 15 and gives 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return r == 0;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  pollUntil([this] { return !running(); }, limit);
  return status_;
}

bool pollUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so even a zero limit gives it one try.
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    g_usleep(10000);
  }
  return true;
}

}  // namespace quelvo::desktop_session
