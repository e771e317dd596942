#pragma once
// Texts from the backend or the daemon are shown and may quote what they were sent: before the
// client prints one, secrets in it are masked. The same rules as the desktop's log scrubber.
#include <string>
#include <string_view>

namespace quelvovpn::base {

// E-mail addresses become "<email>"; bearer values, values after a name holding token, key,
// password or secret (key=value, key: value, JSON "key":"value", case-insensitive), JWTs and long
// opaque runs (hex or base64-like, 32+ characters) become "<redacted>". Linear time; scrubbing a
// scrubbed text changes nothing.
std::string scrubText(std::string_view text);

}  // namespace quelvovpn::base
