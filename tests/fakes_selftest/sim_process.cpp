/*
 * Runs the quelvo-sim program in a temporary directory and reads back the environment file it
 * writes. The constructor spawns it, waits for that file and parses it into `env_`, which the
 * getters then serve. `stop` ends the process and collects its status, and the destructor calls it
 * before deleting the directory.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include "fakes/wait.h"

namespace quelvo::fakes::selftest {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 10s;  // process start-up, outside any clock under test

// In the child: standard error to the log file, and never outlive a crashed test.
void simChildSetup(gpointer logFile) {
  const int fd = open(static_cast<const char*>(logFile), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  // The setting survives exec, so the simulator gets SIGTERM if the test dies without running the
  // destructor.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

Simulator::Simulator(const std::map<std::string, std::string>& extraEnv) {
  gchar* made = g_dir_make_tmp("quelvo-simtest-XXXXXX", nullptr);
  dir_ = made ? made : "";
  g_free(made);
  runtime_ = dir_ + "/run";
  logFile_ = dir_ + "/sim.log";
  g_mkdir(runtime_.c_str(), 0700);
  const std::string envFile = dir_ + "/sim.env";
  const std::string bin = std::string(QUELVO_BINARY_DIR) + "/bin/quelvo-sim";
  const gchar* argv[] = {bin.c_str(), "--env-file", envFile.c_str(), nullptr};
  gchar** envp = g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", runtime_.c_str(), TRUE);
  // These are set after XDG_RUNTIME_DIR and overwrite, so an entry with that name would win over
  // the private directory.
  for (const auto& [key, value] : extraEnv)
    envp = g_environ_setenv(envp, key.c_str(), value.c_str(), TRUE);
  // Without G_SPAWN_DO_NOT_REAP_CHILD, waitpid in `stop` could not collect the exit status.
  g_spawn_async(nullptr, const_cast<gchar**>(argv), envp,
                static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
                simChildSetup, const_cast<char*>(logFile_.c_str()), &pid_, nullptr);
  g_strfreev(envp);
  waitUntil([&] { return g_file_test(envFile.c_str(), G_FILE_TEST_EXISTS); }, kStartLimit,
            [] { g_usleep(10000); });
  std::ifstream in(envFile);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
  }
}

int Simulator::stop() {
  // A pid of 0 would make kill signal the test's own process group. It stays 0 after a failed
  // spawn and is reset to 0 below, so a second call does nothing.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Simulator::~Simulator() {
  stop();
  g_remove((dir_ + "/sim.env").c_str());
  g_remove(logFile_.c_str());
  g_rmdir(runtime_.c_str());
  g_rmdir(dir_.c_str());
}

std::string Simulator::env(const std::string& key) const {
  auto it = env_.find(key);
  return it == env_.end() ? std::string() : it->second;
}

std::string Simulator::firstApiBase() const {
  const auto all = env("QUELVO_API_BASES");
  return all.substr(0, all.find(','));
}

std::string Simulator::log() const {
  std::ifstream in(logFile_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quelvo::fakes::selftest
