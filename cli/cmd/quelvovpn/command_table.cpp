#include "command_table.h"

namespace quelvovpn::cmd {

// Rows in the order of the general usage: login, logout, devices (Account); list (also "ls", "-l",
// "--list"), connect, disconnect, status, profile, routes (also "route"), split (VPN); config,
// version (also "-V", "--version") (Other). "help", "-h" and "--help" are answered before the
// table.
const std::vector<Command>& commandTable() {
  using namespace cliapp;
  static const std::vector<Command> table = {
      {"login",
       {},
       Group::Account,
       "sign in, by password or by a QR code shown in the terminal",
       cmdLogin},
      {"logout", {}, Group::Account, "sign out and forget the stored session", cmdLogout},
      {"devices",
       {"device"},
       Group::Account,
       "list the devices signed in to the account, or disconnect one",
       cmdDevices},
      {"list",
       {"ls", "-l", "--list"},
       Group::VPN,
       "list the VPNs on the account, the protocols, and the settings",
       cmdList},
      {"connect", {"up"}, Group::VPN, "bring a tunnel up", cmdConnect},
      {"disconnect", {"down"}, Group::VPN, "take it down", cmdDisconnect},
      {"status", {}, Group::VPN, "show what is running", cmdStatus},
      {"profile",
       {},
       Group::VPN,
       "print the connection profile for a VPN and protocol",
       cmdProfile},
      {"routes", {"route"}, Group::VPN, "show or change what goes through the tunnel", cmdRoutes},
      {"split", {}, Group::VPN, "configure entry VPN and country/preset routes", cmdSplit},
      {"config", {}, Group::Other, "show or change the settings file", cmdConfig},
      {"version", {"-V", "--version"}, Group::Other, "print the version", cmdVersion},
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
