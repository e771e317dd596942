/*
 * Trims, shortens, replaces and converts text for the record readers. Trimming and shortening work
 * on whole UTF-8 characters and tolerate invalid bytes, which are kept and not reported.
 */
#include "models/lenient_text.h"

#include <glib.h>

#include <nlohmann/json.hpp>

namespace quelvo {
namespace {

// GLib does not count U+FEFF or U+0085 as space, so both are named here.
bool isTrimmable(gunichar c) { return c == 0xFEFF || c == 0x85 || g_unichar_isspace(c); }

// Length of the valid UTF-8 character at p, or 0 when the bytes there are not one.
size_t charLength(const char* p, const char* end, gunichar* out) {
  const gunichar c = g_utf8_get_char_validated(p, end - p);
  // GLib's two error results: -1 for invalid bytes, -2 for a character cut off at the end.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return 0;
  *out = c;
  return g_utf8_next_char(p) - p;
}

}  // namespace

std::string trimText(std::string_view text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end) {
    gunichar c = 0;
    const size_t n = charLength(begin, end, &c);
    if (n == 0 || !isTrimmable(c)) break;
    begin += n;
  }
  while (end > begin) {
    // Step back to the start of the last character.
    const char* p = end - 1;
    while (p > begin && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
    gunichar c = 0;
    const size_t n = charLength(p, end, &c);
    // The character must reach exactly to the end. In a space followed by a stray byte 0x80, p
    // lands on the space with n = 1, and without this test the stray byte would be cut too.
    if (n == 0 || p + n != end || !isTrimmable(c)) break;
    end = p;
  }
  return std::string(begin, end);
}

std::string normalisedName(std::string_view text) { return lowerAscii(trimText(text)); }

std::string upperCodeText(std::string_view text) { return upperAscii(trimText(text)); }

std::string jsonTextForm(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // With the replace handler, invalid UTF-8 inside the value becomes U+FFFD; the default handler
  // would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string replaceAllText(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern matches without moving forward, so the loop below would never end.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t at = 0;
  for (size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out += to;
    // The search resumes after the match and never looks at inserted text: "aaa" with "aa"
    // replaced by "b" gives "ba".
    at = hit + from.size();
  }
  out.append(text, at, std::string_view::npos);
  return out;
}

std::string firstChars(std::string_view text, size_t n) {
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the start of character n + 1, so the last kept character has all its bytes:
      // "héllo" with n = 2 keeps three bytes.
      if (count == n) break;
      ++count;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

}  // namespace quelvo
