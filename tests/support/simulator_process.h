#pragma once
// The service simulator (build/<preset>/bin/quelvo-sim) as a child process on a private socket,
// with the environment lines it wrote once it was ready.
#include <fcntl.h>
#include <glib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fakes/wait.h"
#include "quelvo_build_paths.h"
#include "support/temp_dir.h"

namespace quelvo::testing {

class SimulatorProcess {
 public:
  // keepLog: the simulator's standard error goes to a file that log() reads.
  explicit SimulatorProcess(bool keepLog = false) {
    using namespace std::chrono_literals;
    const std::string envFile = dir_.file("sim.env");
    const std::string socket = dir_.file("sim.sock");
    const std::string bin = std::string(QUELVO_BINARY_DIR) + "/bin/quelvo-sim";
    const gchar* argv[] = {bin.c_str(), "--env-file",   envFile.c_str(),
                           "--socket",  socket.c_str(), nullptr};
    const int logFd = keepLog ? ::open(dir_.file("sim.log").c_str(), O_WRONLY | O_CREAT, 0600) : -1;
    g_spawn_async_with_fds(
        nullptr, const_cast<gchar**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
        [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); },  // never outlive a crashed test
        nullptr, &pid_, -1, -1, logFd, nullptr);
    if (logFd >= 0) ::close(logFd);
    // Start-up of another process: real time, outside anything under test.
    fakes::waitUntil([&] { return g_file_test(envFile.c_str(), G_FILE_TEST_EXISTS); }, 10s,
                     [] { g_usleep(10000); });
    std::ifstream in(envFile);
    for (std::string line; std::getline(in, line);) {
      if (const auto eq = line.find('='); eq != std::string::npos)
        env_[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  ~SimulatorProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  // What the simulator wrote to standard error so far (with keepLog).
  std::string log() const {
    std::ifstream in(dir_.file("sim.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // SIGUSR1 stops the simulator's daemon alone, SIGUSR2 starts it again on the same socket.
  void signal(int sig) const { ::kill(pid_, sig); }
  std::string env(const std::string& name) const { return env_.count(name) ? env_.at(name) : ""; }
  // The desktop's primary API base.
  std::string desktopBase() const {
    const auto all = env("QUELVO_API_BASES");
    return all.substr(0, all.find(','));
  }
  // The first site base ("http://127.0.0.1:PORT"), where "POST /sim/fault" sets outside faults.
  std::string siteOrigin() const {
    const auto all = env("QUELVO_SITE_BASES");
    return all.substr(0, all.find(','));
  }

 private:
  TempDir dir_;
  GPid pid_ = 0;
  std::map<std::string, std::string> env_;
};

}  // namespace quelvo::testing
