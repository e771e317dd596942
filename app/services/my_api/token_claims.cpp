// The claims of a token, read without verifying it: expiry, owner, e-mail.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "foundation/json_util.h"
#include "services/my_api/access_token_owner.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

// The comparison using this margin is strict, so a token with exactly 60 seconds left already
// counts as expired.
constexpr auto kRefreshJwtMargin = std::chrono::seconds(60);

// Counts dots plus one: "a.b.c" gives 3, and an empty string gives 1.
size_t dotParts(std::string_view token) {
  size_t n = 1;
  for (char c : token) n += c == '.' ? 1 : 0;
  return n;
}

// Text that does not decode, or is not a JSON object, becomes an empty object, so callers can look
// up claims without testing the type first.
nlohmann::json payloadObject(std::string_view token) {
  auto text = jwtPayloadText(token);
  if (!text) return nlohmann::json::object();
  nlohmann::json claims = parseJsonBounded(*text);
  if (!claims.is_object()) return nlohmann::json::object();
  return claims;
}

std::optional<WallTime> expiryOf(std::string_view token) {
  if (dotParts(token) != 3) return std::nullopt;
  const nlohmann::json claims = payloadObject(token);
  auto it = claims.find("exp");
  if (it == claims.end() || !it->is_number()) return std::nullopt;
  // Fractions are cut toward zero, so 1700000000.9 becomes 1700000000. The range test has to come
  // before the cast, because converting an out-of-range double to an integer is undefined.
  const double seconds = std::trunc(it->get<double>());
  // Out of the clock's range: no usable expiry.
  constexpr double kLimit = 1e11;
  if (!std::isfinite(seconds) || seconds > kLimit || seconds < -kLimit) return std::nullopt;
  return WallTime(std::chrono::seconds(static_cast<int64_t>(seconds)));
}

}  // namespace

std::optional<WallTime> MyAPI::accessTokenExpiry() { return accessTokenExpiry(_accessToken()); }

std::optional<WallTime> MyAPI::accessTokenExpiry(const std::optional<std::string>& token) {
  if (!token) return std::nullopt;
  return expiryOf(*token);
}

// A token without a readable expiry does not count as lapsed; one whose expiry equals the present
// moment does.
bool MyAPI::accessTokenLapsed() {
  const auto expiry = accessTokenExpiry();
  return expiry && !(*expiry > scheduler().wallNow());
}

// Two parts are enough here, while expiryOf insists on three.
nlohmann::json MyAPI::_savedClaims(const std::optional<std::string>& token) {
  if (!token || dotParts(*token) < 2) return nlohmann::json::object();
  return payloadObject(*token);
}

bool MyAPI::isUnexpiredRefreshJwt(const std::optional<std::string>& token) {
  if (!token || token->empty() || dotParts(*token) != 3) return false;
  const auto expiry = expiryOf(*token);
  return expiry && *expiry > scheduler().wallNow() + kRefreshJwtMargin;
}

}  // namespace quelvo
