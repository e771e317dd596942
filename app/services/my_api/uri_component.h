#pragma once
#include <string>
#include <string_view>

namespace quelvo {

// encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is percent-encoded.
std::string encodeUriComponent(std::string_view text);

// Stricter: everything but A-Z a-z 0-9 - _ . ~ is percent-encoded, so the text stays one path
// segment or one query value whatever it holds.
std::string encodeUriSegment(std::string_view text);

}  // namespace quelvo
