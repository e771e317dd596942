// JWT-shaped tokens without a signature ("alg": "none"), for clients that only read the claims.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo::fakes {

struct JwtClaims {
  std::int64_t exp = 0;                             // seconds since 1970; left out when 0
  std::string clientId;                             // "client_id"; left out when empty
  std::string email;                                // left out when empty
  std::string sid;                                  // left out when empty
  nlohmann::json extra = nlohmann::json::object();  // more claims, merged last
};

// header.payload.signature, each part base64url without padding.
std::string makeUnsignedJwt(const JwtClaims& claims);
// A token that expires `secondsFromNow` after the current wall-clock time.
std::string makeUnsignedJwt(std::string_view email, std::int64_t secondsFromNow,
                            std::string_view clientId = "client-1", std::string_view sid = "sid-1");
// The payload of a three-part token, or nothing when it is not one.
std::optional<nlohmann::json> jwtPayload(std::string_view token);

std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace quelvo::fakes
