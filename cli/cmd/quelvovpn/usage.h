#pragma once
#include <string>

namespace quelvovpn::cmd {

// The general usage text, each line ending in a line break.
std::string generalUsage();

}  // namespace quelvovpn::cmd
