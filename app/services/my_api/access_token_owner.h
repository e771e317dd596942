#pragma once
// The owner of an access token: its "client_id" claim, read without verifying the token (the
// owner is only compared, never trusted for anything else).
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// The "client_id" claim as text, or the empty text when the token is none, malformed or has none.
std::string accessTokenOwner(const std::optional<std::string>& token);
// The decoded second part of a JWT-shaped token, when it decodes to UTF-8 text.
std::optional<std::string> jwtPayloadText(std::string_view token);

}  // namespace quelvo
