#include "services/my_vpn/separated_text.h"

namespace quelvo {

std::vector<std::string_view> separatedPieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string> separatedCopies(std::string_view text, char separator) {
  const std::vector<std::string_view> pieces = separatedPieces(text, separator);
  return std::vector<std::string>(pieces.begin(), pieces.end());
}

std::string joinedPieces(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

}  // namespace quelvo
