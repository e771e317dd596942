#pragma once
// Walking a text line by line, as the profile readers do.
#include <string>
#include <string_view>
#include <type_traits>

#include "models/lenient_text.h"

namespace quelvo {

// Calls `each` with every line of `text`, trimmed; a line ends at "\n" with an optional "\r"
// before it. An `each` answering bool stops the walk at its first false.
template <typename Fn>
void forEachTrimmedLine(std::string_view text, Fn&& each) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&, std::string>>) {
      each(trimText(line));
    } else if (!each(trimText(line))) {
      return;
    }
    start = end + 1;
  }
}

}  // namespace quelvo
