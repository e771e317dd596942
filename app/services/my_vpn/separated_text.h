#pragma once
// A text cut at a separator and put back together, as the profile and event texts are.
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// The pieces between the separators, in order. There is always one piece more than there are
// separators: an empty text is one empty piece, and a trailing separator leaves an empty last one.
std::vector<std::string_view> separatedPieces(std::string_view text, char separator);
// The same pieces, copied out of the text.
std::vector<std::string> separatedCopies(std::string_view text, char separator);
// The pieces with the separator between each two.
std::string joinedPieces(const std::vector<std::string>& pieces, std::string_view separator);

}  // namespace quelvo
