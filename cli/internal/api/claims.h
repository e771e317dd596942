#pragma once
// Claims of an access token (three dot-separated parts, the second unpadded URL-safe base64
// JSON). The signature is not checked: the claims only label the stored session.
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/times.h"

namespace quelvovpn::api {

struct Claims {
  std::string ClientID;
  std::string Email;
  std::string SessionID;
};

// The "exp" instant in local time; the zero time when unknown.
base::Time AccessExpiry(std::string_view token);
Claims AccessClaims(std::string_view token);

// Unpadded URL-safe base64; nothing when the text is not that.
std::optional<std::string> decodeRawUrlBase64(std::string_view s);

}  // namespace quelvovpn::api
