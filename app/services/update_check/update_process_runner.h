#pragma once
// Runs a program (never through a shell) and waits for its end, through the platform's process
// launcher. The installation detection and the updater share it.
#include <memory>
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

struct UpdateProcessResult {
  int exitCode = -1;  // -1 when it did not start or ended by a signal
  std::string output;
};

class UpdateProcessRunner {
 public:
  virtual ~UpdateProcessRunner() = default;
  virtual Task<UpdateProcessResult> run(std::string program,
                                        std::vector<std::string> arguments) = 0;
};

class IoUpdateProcessRunner : public UpdateProcessRunner {
 public:
  // Throws when no process launcher is registered or the program cannot start.
  Task<UpdateProcessResult> run(std::string program, std::vector<std::string> arguments) override;
};

}  // namespace quelvo
