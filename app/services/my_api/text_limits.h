#pragma once
// Free texts that leave the device: made safe (the diagnostics seam when installed, else the
// scrubber) and always cut to a number of characters (never inside a UTF-8 sequence).
#include <string>
#include <string_view>

namespace quelvo {

std::string cutToChars(std::string_view text, size_t maxChars);
std::string safeDiagnosticText(std::string_view text, size_t maxChars);

}  // namespace quelvo
