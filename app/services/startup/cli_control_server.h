#pragma once
// The command-line control server and the application menu bridge of other desktop platforms.
// This build has neither: every routine completes at once and does nothing.
#include <map>
#include <memory>
#include <string>

#include "foundation/task.h"

namespace quelvo {

class CliControlServer {
 public:
  static CliControlServer& instance();
  Task<void> start();

 private:
  std::map<int, std::string> lineAssemblers_;
};

class MacosCliControlServer {
 public:
  static Task<void> applyPreference();
  static void stop();
};

class AppMenuBridge {
 public:
  static Task<void> install();
};

}  // namespace quelvo
