/*
 * Builds the general usage from the command table plus fixed text for the global flags. Commands
 * are gathered group by group, so a new table row shows up without a change here. The flag rows
 * are written by hand and have to be kept in step with takeGlobalOptions.
 */
#include "usage.h"

#include <fmt/format.h>

#include "command_table.h"

namespace quelvovpn::cmd {

namespace {

// Pads left to 19 characters: "--config <path>" has 15 and gets 4 spaces. A longer left is not cut
// and would touch the description.
std::string row(std::string_view left, std::string_view right) {
  return fmt::format("  {:<19}{}\n", left, right);
}

}  // namespace

std::string generalUsage() {
  std::string out =
      "quelvovpn -- QuelvoVPN from the command line\n"
      "\n"
      "Usage:\n"
      "  quelvovpn <command> [flags]\n"
      "\n";
  // This array sets the order of the headings; commands in a group not named here would not be
  // listed.
  const std::pair<Group, const char*> groups[] = {
      {Group::Account, "Account:"}, {Group::VPN, "VPN:"}, {Group::Other, "Other:"}};
  for (const auto& [group, heading] : groups) {
    std::string lines;
    for (const auto& c : commandTable()) {
      if (c.group == group) lines += row(c.name, c.description);
    }
    if (lines.empty()) continue;
    out += heading;
    out += "\n" + lines + "\n";
  }
  out += "Global flags:\n";
  out += row("--config <path>", "use this settings file");
  out += row("--socket <path>", "talk to a daemon on this socket");
  out += row("--json", "machine-readable output");
  out += row("--quiet", "print only the answer");
  out += row("-h, --help", "help for a command");
  out +=
      "\n"
      "Any setting can come from the command line, from the environment\n"
      "(QUELVOVPN_*), or from the settings file, in that order of precedence. So a\n"
      "single command can bring up any VPN on the account without touching a file:\n"
      "\n"
      "  quelvovpn connect --service 1485 --protocol vless2 --dns 9.9.9.9 --wait\n"
      "\n"
      "Run \"quelvovpn <command> --help\" for the flags of one command.\n";
  return out;
}

}  // namespace quelvovpn::cmd
