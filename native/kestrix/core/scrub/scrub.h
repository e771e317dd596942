#pragma once
// The one scrubber of free texts that may leave the device or reach a terminal: the desktop's log
// lines and telemetry, and the command-line client's printed backend and daemon errors. Plain C++.
#include <string>
#include <string_view>

namespace kestrix::core::scrub {

// E-mail addresses become "<email>"; bearer values, values after a name holding token, key,
// password or secret (key=value, key: value, JSON "key":"value", case-insensitive), JWTs and long
// opaque runs (hex or base64-like, 32+ characters) become "<redacted>". Linear time; never fails;
// scrubbing a scrubbed text changes nothing.
std::string scrubText(std::string_view text);

}  // namespace kestrix::core::scrub
