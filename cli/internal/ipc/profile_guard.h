#pragma once
// The last check before a profile file reaches the privileged daemon: the daemon runs tunnels as root,
// so a profile must not make it run commands, change host routing tables, write files or open
// listeners beyond loopback. Harmless extras are dropped; anything that would change what the daemon
// does on the host refuses the whole profile with a message saying why.
#include <optional>
#include <string>
#include <string_view>

namespace quelvovpn::ipc {

struct GuardedProfile {
  std::optional<std::string> text;  // what to send; none when refused
  std::string refusal;              // why, when refused

  bool accepted() const { return text.has_value(); }
};

// protocol is a catalogue name ("wireguard", "vless", ...) or empty, in which case the text's shape
// decides: a JSON object is read as xray, anything else as WireGuard lines.
GuardedProfile guardProfile(std::string_view protocol, std::string_view text);

}  // namespace quelvovpn::ipc
