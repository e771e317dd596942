#include "internal/base/base64.h"

#include <array>

namespace quelvovpn::base {

namespace {

constexpr std::string_view kStd =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kURL =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool isURL(Base64 f) { return f == Base64::URL || f == Base64::RawURL; }
bool isPadded(Base64 f) { return f == Base64::Std || f == Base64::URL; }

std::array<int, 256> decodeMap(std::string_view alphabet) {
  std::array<int, 256> m{};
  m.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    m[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return m;
}

Error corrupt(std::size_t at) {
  return newError("illegal base64 data at input byte " + std::to_string(at));
}

bool isNewline(char c) { return c == '\n' || c == '\r'; }

}  // namespace

Result<std::string> decodeBase64(std::string_view src, Base64 form) {
  static const auto stdMap = decodeMap(kStd);
  static const auto urlMap = decodeMap(kURL);
  const auto& map = isURL(form) ? urlMap : stdMap;
  const bool padded = isPadded(form);
  std::string out;
  std::size_t si = 0;
  while (true) {
    int quantum[4] = {0, 0, 0, 0};
    int taken = 4;
    for (int j = 0; j < 4; ++j) {
      if (si == src.size()) {
        if (j == 0) return out;
        if (j == 1 || padded) return corrupt(si - static_cast<std::size_t>(j));
        taken = j;
        break;
      }
      const char in = src[si++];
      const int v = map[static_cast<unsigned char>(in)];
      if (v >= 0) {
        quantum[j] = v;
        continue;
      }
      if (isNewline(in)) {
        --j;
        continue;
      }
      if (!padded || in != '=') return corrupt(si - 1);
      // Padding: only after two or three characters of a quantum, and nothing after it.
      if (j < 2) return corrupt(si - 1);
      if (j == 2) {
        while (si < src.size() && isNewline(src[si])) ++si;
        if (si == src.size()) return corrupt(src.size());
        if (src[si] != '=') return corrupt(si - 1);
        ++si;
      }
      while (si < src.size() && isNewline(src[si])) ++si;
      if (si < src.size()) return corrupt(si);
      taken = j;
      break;
    }
    const unsigned v = (static_cast<unsigned>(quantum[0]) << 18) |
                       (static_cast<unsigned>(quantum[1]) << 12) |
                       (static_cast<unsigned>(quantum[2]) << 6) | static_cast<unsigned>(quantum[3]);
    out += static_cast<char>((v >> 16) & 0xFF);
    if (taken >= 3) out += static_cast<char>((v >> 8) & 0xFF);
    if (taken == 4) out += static_cast<char>(v & 0xFF);
    if (taken < 4) return out;
  }
}

std::string encodeBase64(std::string_view bytes, Base64 form) {
  const std::string_view alphabet = isURL(form) ? kURL : kStd;
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += alphabet[(v >> s) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (isPadded(form)) out.append(rest == 2 ? 1 : 2, '=');
  }
  return out;
}

}  // namespace quelvovpn::base
