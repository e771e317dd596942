#pragma once
// The commands of the program: one row each, in the order the usage lists them.
#include <string_view>
#include <vector>

#include "internal/cliapp/commands.h"

namespace quelvovpn::cmd {

enum class Group { Account, VPN, Other };

struct Command {
  std::string_view name;
  std::vector<std::string_view> aliases;  // also accepted as the command name
  Group group;
  std::string_view description;  // its line in the general usage
  cliapp::CommandHandler handler;
};

const std::vector<Command>& commandTable();

// The row for a name or an alias (exact, case-sensitive), or nullptr.
const Command* findCommand(std::string_view name);

}  // namespace quelvovpn::cmd
