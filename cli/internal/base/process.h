#pragma once
// Runs a program directly (no shell) with the given standard input, collecting its output.
#include <string>
#include <vector>

#include "internal/base/errors.h"

namespace quelvovpn::base {

struct ProcessResult {
  int exitCode = -1;  // -1 when ended by a signal
  std::string out;
  std::string err;
  bool success() const { return exitCode == 0; }
};

// argv[0] is the program's path. A failure to start it is an error; a non-zero exit is not.
Result<ProcessResult> runProgram(const std::vector<std::string>& argv,
                                 const std::string& input = "");

}  // namespace quelvovpn::base
