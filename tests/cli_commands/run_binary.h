#pragma once
// Runs the built quelvovpn program as a subprocess with an isolated environment: HOME and PATH
// point into a fresh directory, nothing else of the test's environment leaks in.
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
#include <string>
#include <vector>

#include "../cli/temp_dir.h"
#include "quelvo_build_paths.h"

namespace quelvovpn::test {

inline const std::string kBinary = QUELVO_BINARY_DIR "/bin/quelvovpn";

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

class Program {
 public:
  Program() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(bin());
    env_["HOME"] = home();
    env_["PATH"] = bin();
  }

  std::string home() const { return dir_.file("home"); }
  std::string bin() const { return dir_.file("bin"); }
  const TempDir& dir() const { return dir_; }
  Program& env(const std::string& name, const std::string& value) {
    env_[name] = value;
    return *this;
  }
  // An executable script on the test PATH.
  void tool(const std::string& name, const std::string& script = "#!/bin/sh\nexit 0\n") const {
    const std::string path = bin() + "/" + name;
    std::ofstream(path) << script;
    ::chmod(path.c_str(), 0755);
  }

  // Standard input from this file instead of /dev/null.
  Program& stdinFrom(const std::string& path) {
    stdin_ = path;
    return *this;
  }

  // Starts the program; finish() collects what it printed and its exit code.
  void start(const std::vector<std::string>& args) {
    int outPipe[2], errPipe[2];
    ::pipe2(outPipe, O_CLOEXEC);
    ::pipe2(errPipe, O_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&fa, 0, stdin_.c_str(), O_RDONLY, 0);
    std::vector<std::string> argv = {kBinary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> envs;
    for (const auto& [k, v] : env_) envs.push_back(k + "=" + v);
    std::vector<char*> cenv;
    for (auto& e : envs) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    if (posix_spawn(&pid_, kBinary.c_str(), &fa, nullptr, cargv.data(), cenv.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
  }

  void signal(int sig) const { ::kill(pid_, sig); }

  // Reads what is there within `wait`; answers false once both streams ended.
  bool pump(int waitMs) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    if (::poll(fds, 2, waitMs) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        (i == 0 ? outFd_ : errFd_) = -1;
      }
    }
    return true;
  }

  // Waits until standard output holds `needle` (or the program ends, or 10 s pass).
  bool waitForOutput(const std::string& needle) {
    for (int i = 0; i < 1000 && out_.find(needle) == std::string::npos; ++i) {
      if (!pump(10)) break;
    }
    return out_.find(needle) != std::string::npos;
  }
  const std::string& outSoFar() const { return out_; }

  // Reads both streams to their end, then waits for the exit.
  Outcome finish() {
    // A hung program fails the test after about 20 s instead of hanging it.
    for (int i = 0; i < 2000 && pump(10); ++i) {
    }
    if (outFd_ >= 0 || errFd_ >= 0) ::kill(pid_, SIGKILL);
    Outcome o;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
      o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (int* fd : {&outFd_, &errFd_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    o.out = std::move(out_);
    o.err = std::move(err_);
    out_.clear();
    err_.clear();
    pid_ = -1;
    return o;
  }

  Outcome run(const std::vector<std::string>& args) {
    start(args);
    return finish();
  }

 private:
  TempDir dir_;
  std::map<std::string, std::string> env_;
  std::string stdin_ = "/dev/null";
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
};

}  // namespace quelvovpn::test
