#include "utils/ascii_shape.h"

#include <algorithm>

namespace quelvo {
namespace {

bool asciiShapeLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Upper-case digits are added only here, so isUuidText takes either case while isLowerHex rejects
// "AB".
bool asciiShapeHexDigit(char c) { return asciiShapeLowerHexDigit(c) || (c >= 'A' && c <= 'F'); }

}  // namespace

// Both length and content must match: an empty text passes only when count is 0.
bool isUpperLetters(std::string_view text, size_t count) {
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool isLowerHex(std::string_view text, size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), asciiShapeLowerHexDigit);
}

bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // With 36 characters, the groups of 8, 4, 4, 4 and 12 put hyphens at indexes 8, 13, 18 and 23.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !asciiShapeHexDigit(text[i])) return false;
  }
  return true;
}

}  // namespace quelvo
