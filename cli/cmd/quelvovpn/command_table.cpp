#include "command_table.h"

namespace quelvovpn::cmd {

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
