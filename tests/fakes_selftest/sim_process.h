// The simulator program run as a user runs it: its own runtime directory, the environment it
// writes once ready, and its log (standard error) to read back.
#pragma once

#include <glib.h>

#include <map>
#include <string>

namespace quelvo::fakes::selftest {

class Simulator {
 public:
  // `extraEnv`: variables set for the simulator beside the caller's environment.
  explicit Simulator(const std::map<std::string, std::string>& extraEnv = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Stops it as the run script does and answers its exit status.
  int stop();

  std::string env(const std::string& key) const;
  std::string firstApiBase() const;
  const std::string& runtimeDir() const { return runtime_; }
  // What it wrote to standard error so far.
  std::string log() const;

 private:
  GPid pid_ = 0;
  std::string dir_, runtime_, logFile_;
  std::map<std::string, std::string> env_;
};

}  // namespace quelvo::fakes::selftest
