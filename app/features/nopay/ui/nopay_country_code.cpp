#include "features/nopay/ui/nopay_country_code.h"

#include <algorithm>

namespace quelvo {

bool npTwoLetterCode(std::string_view code) {
  return code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

}  // namespace quelvo
