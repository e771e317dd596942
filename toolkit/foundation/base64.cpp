#include "foundation/base64.h"

#include <array>
#include <cstdint>

namespace quelvo {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<int8_t, 256> decodeTable(std::string_view chars) {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (size_t i = 0; i < chars.size(); ++i)
    table[static_cast<uint8_t>(chars[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr auto kStandardTable = decodeTable(kStandard);
constexpr auto kUrlSafeTable = decodeTable(kUrlSafe);

}  // namespace

std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet, bool pad) {
  const std::string_view chars = alphabet == Base64Alphabet::standard ? kStandard : kUrlSafe;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) |
                       (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += chars[(n >> 18) & 63];
    out += chars[(n >> 12) & 63];
    out += chars[(n >> 6) & 63];
    out += chars[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
    if (rest == 2) n |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
    out += chars[(n >> 18) & 63];
    out += chars[(n >> 12) & 63];
    if (rest == 2) out += chars[(n >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text, Base64Alphabet alphabet,
                                        Base64Padding padding) {
  const auto& table = alphabet == Base64Alphabet::standard ? kStandardTable : kUrlSafeTable;

  size_t padCount = 0;
  while (padCount < text.size() && text[text.size() - 1 - padCount] == '=') ++padCount;
  const std::string_view body = text.substr(0, text.size() - padCount);

  // A final group of one character cannot hold a byte.
  if (body.size() % 4 == 1) return std::nullopt;
  const size_t missing = (4 - body.size() % 4) % 4;
  if (padCount != 0 && padCount != missing) return std::nullopt;
  switch (padding) {
    case Base64Padding::required:
      if (padCount != missing) return std::nullopt;
      break;
    case Base64Padding::optional:
      break;
    case Base64Padding::forbidden:
      if (padCount != 0) return std::nullopt;
      break;
  }

  std::string out;
  out.reserve(body.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (const char c : body) {
    const int8_t v = table[static_cast<uint8_t>(c)];
    if (v < 0) return std::nullopt;  // "=" inside, white space, other alphabet, stray bytes
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero, otherwise two texts would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace quelvo
