// A program started by a test, with its own environment; killed if still running at the end.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelvo::desktop_session {

class ChildProcess {
 public:
  // The environment is this process's, with `env` set on top. Throws std::runtime_error when the
  // program cannot start.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status once it ended within the limit; nothing while it still runs.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  bool running();
  int pid() const { return pid_; }

 private:
  int pid_ = 0;
  std::optional<int> status_;
};

// Polls until pred holds or the real-time limit passes (for other processes' work).
bool pollUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit);

}  // namespace quelvo::desktop_session
