/*
 * Builds and takes apart tokens of three base64url parts. Building collects the claims into a JSON
 * object and encodes it between a fixed header and a fixed signature text; reading splits at the
 * dots, decodes the middle part and parses it. The reader does not look at the header or the
 * signature, and it reports malformed input as nothing instead of throwing.
 */
#include "fakes/unsigned_jwt.h"

#include <glib.h>

#include <chrono>

namespace quelvo::fakes {

// "unsigned" has 8 bytes, which plain base64 writes as 12 characters with one "="; 11 remain here.
std::string base64UrlEncode(std::string_view bytes) {
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = b64;
  g_free(b64);
  for (auto& c : out) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  std::string std64(text);
  // Also refuses "+", "/" and "=", so padded input is not accepted.
  for (auto& c : std64) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (!g_ascii_isalnum(c))
      return std::nullopt;
  }
  // One character left over carries 6 bits, less than a byte, so no encoder yields such a length.
  // Lengths 4n+2 and 4n+3 get two and one "=" back.
  if (std64.size() % 4 == 1) return std::nullopt;
  while (std64.size() % 4 != 0) std64.push_back('=');
  gsize len = 0;
  guchar* raw = g_base64_decode(std64.c_str(), &len);
  std::string out(reinterpret_cast<const char*>(raw), len);
  g_free(raw);
  return out;
}

std::string makeUnsignedJwt(const JwtClaims& claims) {
  nlohmann::json payload = nlohmann::json::object();
  if (claims.exp != 0) payload["exp"] = claims.exp;
  if (!claims.clientId.empty()) payload["client_id"] = claims.clientId;
  if (!claims.email.empty()) payload["email"] = claims.email;
  if (!claims.sid.empty()) payload["sid"] = claims.sid;
  // Merged last, so an extra claim replaces a named one with the same key.
  if (claims.extra.is_object()) payload.update(claims.extra);
  const nlohmann::json header = {{"alg", "none"}, {"typ", "JWT"}};
  return base64UrlEncode(header.dump()) + "." + base64UrlEncode(payload.dump()) + "." +
         base64UrlEncode("unsigned");
}

std::string makeUnsignedJwt(std::string_view email, std::int64_t secondsFromNow,
                            std::string_view clientId, std::string_view sid) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A negative offset gives a token that has already expired.
  return makeUnsignedJwt({.exp = now + secondsFromNow,
                          .clientId = std::string(clientId),
                          .email = std::string(email),
                          .sid = std::string(sid)});
}

std::optional<nlohmann::json> jwtPayload(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  const auto raw = base64UrlDecode(token.substr(first + 1, second - first - 1));
  if (!raw) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value, which is_object() refuses too.
  auto payload = nlohmann::json::parse(*raw, nullptr, false);
  if (!payload.is_object()) return std::nullopt;
  return payload;
}

}  // namespace quelvo::fakes
