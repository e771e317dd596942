/*
 * Turns typed arguments into message text. formatArgs walks the format once, takes one argument
 * per verb in order, renders it through plain and, for the quoting verb, passes the result on to
 * quote. quote in turn steps through the text with decodeUtf8 and asks printable which characters
 * may stay. The functions share no state; wrapped errors leave through the caller's vector.
 */
#include "internal/base/format.h"

#include <fmt/format.h>

namespace quelvovpn::base {
namespace {

std::string plain(const FormatArg& a) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // The variant's type picks the branch at compile time; what is left for the last branch is
        // the two 64-bit integers.
        if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, Error>) {
          return v ? v.text() : "<nil>";
        } else if constexpr (std::is_same_v<T, double>) {
          return fmt::format("{}", v);
        } else {
          return std::to_string(v);
        }
      },
      a);
}

// Decodes one UTF-8 sequence at s[i]; answers its length (0 when invalid) and the code point.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and this test keeps the loop below
  // inside s.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and ends as
    // 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Indexed by sequence length, the smallest code point that needs that many bytes. C0 80 decodes
  // to 0 with n = 2, below 0x80, so this overlong form is refused.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Refuses control characters, the soft hyphen, line and paragraph separators, the byte order mark
// and zero-width or direction marks, which would be invisible or disturb the output.
bool printable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;
  if (cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
  if (cp >= 0x200B && cp <= 0x200F) return false;
  return true;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t n = decodeUtf8(s, i, cp);
    if (n == 0) {
      // Only one byte is consumed, so decoding resumes at the next byte and valid text after a bad
      // byte survives: FF 41 gives \xffA.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (printable(cp)) {
          out.append(s.substr(i, n));
        } else if (cp < 0x80) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
        } else {
          out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args,
                       std::vector<Error>* wrapped) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A lone percent sign at the very end has no verb and is copied as it is.
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    const char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    // Too few arguments show up in the text instead of failing: "%s-%s" with only "a" gives
    // "a-%!s(MISSING)". Surplus arguments are ignored.
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FormatArg& a = args[next++];
    switch (verb) {
      case 'q':
        out += quote(plain(a));
        break;
      case 'w':
        // The error is collected only if the caller gave a vector; its text is written either way,
        // and a non-error argument is just formatted.
        if (auto* e = std::get_if<Error>(&a); e && wrapped) wrapped->push_back(*e);
        out += plain(a);
        break;
      default:  // s, d, v
        out += plain(a);
    }
  }
  return out;
}

}  // namespace quelvovpn::base
