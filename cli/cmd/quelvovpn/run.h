#pragma once
#include <string>
#include <vector>

namespace quelvovpn::cmd {

// The options that hold for every command, taken out wherever they stand.
struct GlobalOptions {
  std::string configPath;
  std::string socketPath;
  bool json = false;
  bool quiet = false;
};

GlobalOptions takeGlobalOptions(std::vector<std::string>& args);

// One run of the program on its arguments (program name excluded); answers the exit code.
int run(std::vector<std::string> args);

}  // namespace quelvovpn::cmd
