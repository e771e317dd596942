#pragma once
// Whether a country code is one the trial can draw a flag for, name a direct country for or
// put in an event.
#include <string_view>

namespace quelvo {

// Two ASCII letters, in either case.
bool npTwoLetterCode(std::string_view code);
// Exactly two characters (UTF-8 lead bytes): the country a trial event carries.
bool npTwoCharCode(std::string_view code);

}  // namespace quelvo
