#include "command_table.h"

namespace quelvovpn::cmd {

// Rows in the order of the general usage: login, logout, devices (Account); list (also "ls", "-l",
// "--list"), connect, disconnect, status, profile, routes (also "route"), split (VPN); config,
// version (also "-V", "--version") (Other). "help", "-h" and "--help" are answered before the table.
const std::vector<Command>& commandTable() {
  using namespace cliapp;
  static const std::vector<Command> table = {
      {"connect", {"up"}, Group::VPN, "bring a tunnel up", cmdConnect},
      {"disconnect", {"down"}, Group::VPN, "take it down", cmdDisconnect},
      {"status", {}, Group::VPN, "show what is running", cmdStatus},
  };
  return table;
}

const Command* findCommand(std::string_view name) {
  for (const auto& c : commandTable()) {
    if (c.name == name) return &c;
    for (auto alias : c.aliases) {
      if (alias == name) return &c;
    }
  }
  return nullptr;
}

}  // namespace quelvovpn::cmd
