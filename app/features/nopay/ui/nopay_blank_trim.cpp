/*
 * Cuts text to the span between its first and last non-blank characters; text of blanks alone
 * becomes empty.
 */
#include "features/nopay/ui/nopay_blank_trim.h"

namespace quelvo {

std::string npTrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace quelvo
