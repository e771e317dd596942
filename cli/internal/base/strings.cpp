/*
 * Byte-level text helpers that depend on no locale and keep no state: the first group trims,
 * joins, splits and reads plain booleans, the second handles UTF-8 boundaries. splitList cleans
 * its pieces with trimSpace, and ellipsize shortens through cutUtf8. Results are new strings, so
 * they do not depend on the views passed in.
 */
#include "internal/base/strings.h"

namespace quelvovpn::base {
namespace {
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

std::string trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string toLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    // Only ASCII letters change; bytes of multi-byte characters are all 0x80 or above and pass
    // through untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before each item but the first, so an empty list gives an empty text.
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::vector<std::string> splitList(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    // i == size closes the last piece. "a, b,,c" gives a, b, c: the blank after the comma and the
    // doubled comma yield empty pieces, which are dropped. A tab does not split.
    if (i == s.size() || s[i] == ',' || s[i] == ' ') {
      auto piece = trimSpace(s.substr(start, i - start));
      if (!piece.empty()) out.push_back(std::move(piece));
      start = i + 1;
    }
  }
  return out;
}

// Compare the result with 1 or 0: used directly as a condition, -1 would count as true. Blanks are
// not trimmed and mixed case such as "tRUE" gives -1.
int parsePlainBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return 1;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return 0;
  return -1;
}

}  // namespace quelvovpn::base

namespace quelvovpn::base {

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    unsigned cp;
    // C0 and C1 could only start overlong forms, so two-byte sequences need no minimum check
    // later.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Catches what the first byte cannot show: ED A0 80 decodes to 0xD800, a surrogate, and F4 90
    // 80 80 to 0x110000, past the last code point.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += static_cast<std::size_t>(len);
  }
  return true;
}

std::string cutUtf8(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  // s is longer than maxBytes here, so s[end] exists. For "a" followed by C3 A9 and a limit of 2,
  // s[2] is a continuation byte and end steps back to 1, leaving "a".
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

// The ellipsis takes three bytes, so the result fits in maxBytes only when cutBytes is at most
// maxBytes - 3: 12 ASCII bytes with limits 10 and 7 give 7 + 3 = 10.
std::string ellipsize(std::string_view s, std::size_t maxBytes, std::size_t cutBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  return cutUtf8(s, cutBytes) + "\u2026";
}

}  // namespace quelvovpn::base
