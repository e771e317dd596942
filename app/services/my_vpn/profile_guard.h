#pragma once
// The last check before a profile reaches the privileged daemon: the daemon runs tunnels as root, so a
// profile from the backend or a file must not make it run commands, change host routing tables, write
// files or open listeners beyond loopback. Harmless extras are dropped; anything that would change what
// the daemon does on the host refuses the whole profile with a message saying why.
#include <optional>
#include <string>
#include <string_view>

#include "models/vpn_protocol_type.h"

namespace quelvo {

struct GuardedProfile {
  std::optional<std::string> text;  // what to send; none when refused
  std::string refusal;              // why, when refused

  bool accepted() const { return text.has_value(); }
};

// WireGuard-style profiles lose nothing and are refused for command hooks, "SaveConfig" and "Table";
// xray JSON profiles keep only the client parts and are sent re-encoded; other texts pass unchanged.
GuardedProfile guardProfile(VPNProtocolType type, std::string_view text);

}  // namespace quelvo
