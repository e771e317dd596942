#pragma once
// While a command runs, an interrupt (SIGINT) or a termination signal (SIGTERM) cancels its
// context instead of ending the process, and puts the terminal back as it was (a prompt may
// have turned echo off). Handlers are installed with SA_RESTART: a blocking read that must end
// on an interrupt polls the context's wakeFd().
#include <functional>
#include <thread>

namespace quelvovpn::cmd {

class SignalCancel {
 public:
  explicit SignalCancel(std::function<void()> cancel);
  ~SignalCancel();  // the old dispositions are back when it returns
  SignalCancel(const SignalCancel&) = delete;
  SignalCancel& operator=(const SignalCancel&) = delete;

 private:
  void watch();

  std::function<void()> cancel_;
  std::thread watcher_;
};

}  // namespace quelvovpn::cmd
