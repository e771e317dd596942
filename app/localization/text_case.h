#pragma once
// Lower-casing for names and codes compared across languages.
#include <string>
#include <string_view>

namespace quelvo {

// ASCII letters lower-cased; every other byte stays as it is.
std::string lowerAscii(std::string_view text);
// ASCII letters upper-cased; every other byte stays as it is.
std::string upperAscii(std::string_view text);
// The whole of Unicode, not just ASCII ("Русский" compares as "русский"); text that is not valid
// UTF-8 is lower-cased as ASCII.
std::string unicodeLower(std::string_view s);

}  // namespace quelvo
