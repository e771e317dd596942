#pragma once

#include <string>
#include <string_view>

#include "kestrix/core/scrub/scrub.h"

namespace quelvo {

// Makes a free text safe to leave the device: e-mail addresses become "<email>"; bearer values,
// values after a name holding token, key, password or secret (key=value, key: value, JSON
// "key":"value", case-insensitive), JWTs and long opaque runs (hex or base64-like, 32+ characters)
// become "<redacted>". Never fails; scrubbing a scrubbed text changes nothing.
inline std::string scrubText(std::string_view text) {
  return kestrix::core::scrub::scrubText(text);
}

}  // namespace quelvo
