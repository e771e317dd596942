#pragma once
// A QR code drawn with text in a terminal: error correction level M, the smallest symbol that
// holds the text, and the quiet zone of four light modules that scanners need.
#include <string>
#include <string_view>

#include "internal/base/errors.h"

namespace quelvovpn::termqr {

inline constexpr int kQuietZone = 4;

enum class Style {
  HalfBlocks,  // two module rows per line: the most compact, the default
  FullBlocks,  // "██" per dark module
  Text,        // "##" per dark module, for terminals without block characters
};

base::Result<std::string> Render(std::string_view text, Style style);

}  // namespace quelvovpn::termqr
