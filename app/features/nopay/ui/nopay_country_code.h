#pragma once
// Whether a country code is one the trial can draw a flag or name a direct country for.
#include <string_view>

namespace quelvo {

// Two ASCII letters, in either case.
bool npTwoLetterCode(std::string_view code);

}  // namespace quelvo
