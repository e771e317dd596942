/*
 * Tests a code's form only, not whether such a country exists.
 */
#include "features/nopay/ui/nopay_country_code.h"

#include <algorithm>

namespace quelvo {

bool npTwoLetterCode(std::string_view code) {
  return code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

bool npTwoCharCode(std::string_view code) {
  size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so two Cyrillic letters, 4
  // bytes, count as 2.
  for (char c : code) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count == 2;
}

}  // namespace quelvo
