/*
 * Reads claims out of a dotted three-part token without any request. payload cuts out the middle
 * part, decodes it and parses it as a JSON object; AccessExpiry and AccessClaims each start from
 * it. Malformed input gives an empty result rather than an error.
 */
#include "internal/api/claims.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "internal/base/json.h"

namespace quelvovpn::api {
namespace {

// The last second the clock's 64-bit nanoseconds reach (in 2262).
constexpr std::int64_t kLastExpiry =
    std::chrono::duration_cast<std::chrono::seconds>(base::WallTime::duration::max()).count() - 1;

// Exactly two dots are required, and only the text between them is decoded.
std::optional<base::Json> payload(std::string_view token) {
  const auto a = token.find('.');
  if (a == std::string_view::npos) return std::nullopt;
  const auto b = token.find('.', a + 1);
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos)
    return std::nullopt;
  auto raw = decodeRawUrlBase64(token.substr(a + 1, b - a - 1));
  if (!raw) return std::nullopt;
  auto j = base::parseJSON(*raw);
  if (!j.ok() || !j->is_object()) return std::nullopt;
  return *j;
}

std::string textClaim(const base::Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::string> decodeRawUrlBase64(std::string_view s) {
  // Four characters carry three bytes; a single one left over holds 6 bits, too few for a byte.
  if (s.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (const char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '-') {
      v = 62;
    } else if (c == '_') {
      v = 63;
    } else {
      return std::nullopt;
    }
    // At most 12 bits are pending here; older ones shift out of acc harmlessly, since only the low
    // bits are read. "TWE" gives "Ma" with two zero bits left, while "TWF" leaves 01 and is
    // refused below.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Left-over bits must be zero in a canonical encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

base::Time AccessExpiry(std::string_view token) {
  auto j = payload(token);
  if (!j) return {};
  auto it = j->find("exp");
  if (it == j->end() || !it->is_number_integer()) return {};
  // Such a value would turn negative as a signed number and be clamped to the earliest date
  // instead of the latest.
  if (it->is_number_unsigned() &&
      it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return base::Time::localFromUnix(kLastExpiry);
  }
  const std::int64_t exp = it->get<std::int64_t>();
  // Zero counts as no expiry, the same as a missing or non-integer claim.
  if (exp == 0) return {};
  // As the desktop reads dates: beyond the clock's range (about 1677-2262) means its end.
  return base::Time::localFromUnix(std::clamp(exp, -kLastExpiry, kLastExpiry));
}

// The values are given by position, so their order must match the fields of Claims. A claim that
// is absent or not a string becomes empty without affecting the others.
Claims AccessClaims(std::string_view token) {
  auto j = payload(token);
  if (!j) return {};
  return {textClaim(*j, "client_id"), textClaim(*j, "email"), textClaim(*j, "sid")};
}

}  // namespace quelvovpn::api
