/*
 * Reads the client id out of a JWT's middle part by decoding its base64url text and parsing the
 * result as JSON; a failed step ends in an empty answer.
 */
#include "services/my_api/access_token_owner.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo {

std::optional<std::string> jwtPayloadText(std::string_view token) {
  const size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = token.find('.', first + 1);
  std::string part(token.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  // g_base64_decode reads the standard alphabet and skips characters outside it, so the URL-safe
  // pair is translated and other characters are refused beforehand.
  for (char& c : part) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (!(g_ascii_isalnum(c) || c == '+' || c == '/' || c == '='))
      return std::nullopt;
  }
  // Six characters are padded with two = and seven with one; a remainder of 1 cannot encode a
  // whole byte.
  if (part.size() % 4 == 1) return std::nullopt;
  while (part.size() % 4 != 0) part += '=';
  gsize len = 0;
  guchar* raw = g_base64_decode(part.c_str(), &len);
  if (!raw) return std::nullopt;
  std::string text(reinterpret_cast<char*>(raw), len);
  g_free(raw);
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  return text;
}

std::string accessTokenOwner(const std::optional<std::string>& token) {
  if (!token) return {};
  auto payload = jwtPayloadText(*token);
  if (!payload) return {};
  nlohmann::json claims = parseJsonBounded(*payload);
  if (!claims.is_object()) return {};
  auto it = claims.find("client_id");
  if (it == claims.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A claim that is not a string is given as its JSON text: the number 42 becomes "42".
  return it->dump();
}

}  // namespace quelvo
