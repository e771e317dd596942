#pragma once
// The last check before a profile reaches the privileged daemon: the daemon runs tunnels as root,
// so a profile from the backend or a file must not make it run commands, change host routing
// tables, write files or open listeners beyond loopback. Harmless extras are dropped; anything that
// would change what the daemon does on the host refuses the whole profile with a message saying
// why.
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::core::guard {

struct GuardedProfile {
  std::optional<std::string> text;  // what to send; none when refused
  std::string refusal;              // why, when refused

  bool accepted() const { return text.has_value(); }
};

// Nesting deeper than this refuses a JSON profile before it is parsed.
inline constexpr int kMaxProfileDepth = 64;

// protocol is a wire name ("wireguard", "vless", "openvpn", ...) or empty, in which case the
// text's shape decides: a JSON object is read as xray, anything else as WireGuard and OpenVPN
// lines. WireGuard-style profiles lose nothing and are refused for command hooks, "SaveConfig" and
// "Table"; xray JSON profiles keep only the client parts and are sent re-encoded; OpenVPN,
// SoftEther, PPTP/L2TP and OpenConnect texts are sent byte for byte unless an option runs
// programs, loads code or touches host files; other protocols' texts pass unchanged.
GuardedProfile guardProfile(std::string_view protocol, std::string_view text);

// Whether a JSON text nests objects and lists deeper than limit, reading strings and both comment
// forms as the parser does, so no bracket hides from the count. Linear in the text.
bool nestedTooDeep(std::string_view text, int limit);

}  // namespace kestrix::core::guard
