#pragma once
// Small text helpers shared by the place records.
#include <string>
#include <string_view>

#include "localization/text_case.h"  // lowerAscii, upperAscii

namespace quelvo::place_text {

std::string trimmed(std::string_view text);
// Equal ignoring case (Unicode case folding).
bool sameIgnoringCase(std::string_view a, std::string_view b);
// The number of characters of UTF-8 text (bytes when it is not valid UTF-8).
size_t characters(std::string_view text);

}  // namespace quelvo::place_text
