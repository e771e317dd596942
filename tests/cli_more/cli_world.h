#pragma once
// The real quelvovpn program against the fake backend and the fake daemon: its own HOME and
// PATH, the backend as its only API base, and what a test feeds its standard input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../cli/fake_secret_tool.h"
#include "../cli/temp_dir.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_daemon.h"
#include "fakes/unsigned_jwt.h"
#include "quelvo_build_paths.h"

namespace quelvovpn::test {

struct Run {
  int code = -1;
  std::string out;
  std::string err;
};

class CliWorld {
 public:
  CliWorld() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(bin());
    env_["HOME"] = home();
    env_["PATH"] = bin();
    env_["QUELVOVPN_API_BASES"] = backend->origin();
  }

  std::unique_ptr<quelvo::fakes::FakeBackend> backend = quelvo::fakes::FakeBackend::started();
  std::unique_ptr<quelvo::fakes::FakeDaemon> daemon = quelvo::fakes::FakeDaemon::started();

  std::string home() const { return dir_.file("home"); }
  std::string bin() const { return dir_.file("bin"); }
  std::string userDir() const { return home() + "/.config/quelvovpn"; }
  std::string tokensFile() const { return userDir() + "/tokens.json"; }
  std::string keyringFile() const { return dir_.file("keyring"); }
  const TempDir& dir() const { return dir_; }
  // Another daemon socket than the fake daemon's (the simulator's).
  CliWorld& socket(const std::string& path) {
    socket_ = path;
    return *this;
  }
  // The program's working directory (relative paths in its arguments); the test's own otherwise.
  CliWorld& workIn(const std::string& dir) {
    cwd_ = dir;
    return *this;
  }
  CliWorld& env(const std::string& name, const std::string& value) {
    env_[name] = value;
    return *this;
  }

  // The keyring through the fake "secret-tool".
  void useKeyring() {
    const std::string path = bin() + "/secret-tool";
    std::ofstream(path) << kFakeSecretTool;
    ::chmod(path.c_str(), 0755);
    env_["FAKE_KEYRING"] = keyringFile();
    env_["PATH"] = bin() + ":/usr/bin:/bin";  // the script's own tools (cat, rm)
  }

  // A stored session (in the file store) as a sign-in would have left it.
  void signIn(const std::string& email = "a@b.cd") {
    std::filesystem::create_directories(userDir());
    const nlohmann::json t = {{"access_token", access(email)},
                              {"refresh_token", "rt-1"},
                              {"email", email},
                              {"client_id", "client-1"},
                              {"login_method", "password"}};
    std::ofstream(tokensFile()) << t.dump();
    ::chmod(tokensFile().c_str(), 0600);
  }
  static std::string access(const std::string& email = "a@b.cd") {
    return quelvo::fakes::makeUnsignedJwt(email, 3600, "client-1", "sid-1");
  }

  // Runs the program with "--socket <fake daemon>" in front (unless withoutDaemon).
  Run run(std::vector<std::string> args, const std::string& input = "",
          bool withoutDaemon = false) {
    start(std::move(args), input, withoutDaemon);
    return finish();
  }

  // Starts the program with a terminal as its standard input; answers the terminal's other end
  // (what the program echoes can be read there).
  int startOnTerminal(std::vector<std::string> args) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    stdinFd_ = slave;
    start(std::move(args));
    ::close(slave);
    stdinFd_ = -1;
    return master;
  }

  void start(std::vector<std::string> args, const std::string& input = "",
             bool withoutDaemon = false) {
    const std::string socket = !socket_.empty() ? socket_ : daemon->socketPath();
    args.insert(args.begin(), {"--socket", withoutDaemon ? dir_.file("no-daemon.sock") : socket});
    args.insert(args.begin(), QUELVO_BINARY_DIR "/bin/quelvovpn");
    int in[2], out[2], err[2];
    ::pipe2(in, O_CLOEXEC);
    ::pipe2(out, O_CLOEXEC);
    ::pipe2(err, O_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, stdinFd_ >= 0 ? stdinFd_ : in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    if (!cwd_.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd_.c_str());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    for (const auto& [k, v] : env_) envs.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Small inputs only: they fit in the pipe, so writing never blocks.
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
  }

  // Waits (at most 10 s) until standard error holds the text.
  bool waitForError(const std::string& needle) {
    for (int i = 0; i < 1000 && got_[1].find(needle) == std::string::npos; ++i) {
      if (!pump(10)) break;
    }
    return got_[1].find(needle) != std::string::npos;
  }

  Run finish() {
    for (int i = 0; i < 2000 && pump(10); ++i) {
    }
    if (fds_[0] >= 0 || fds_[1] >= 0) ::kill(pid_, SIGKILL);
    Run r;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
      r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (int& fd : fds_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    r.out = std::exchange(got_[0], {});
    r.err = std::exchange(got_[1], {});
    return r;
  }

  static unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

 private:
  bool pump(int waitMs) {
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (::poll(p, 2, waitMs) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !p[i].revents) continue;
      char buf[4096];
      const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        got_[i].append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(p[i].fd);
        fds_[i] = -1;
      }
    }
    return true;
  }

  TempDir dir_;
  std::map<std::string, std::string> env_;
  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  int stdinFd_ = -1;
  std::string socket_;
  std::string cwd_;
  std::string got_[2];
};

}  // namespace quelvovpn::test
