#pragma once
// Small readers shared by the records that come from the backend and the daemon.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>

namespace quelvo {

// Without surrounding Unicode white space and byte-order marks.
std::string trimText(std::string_view text);
// ASCII letters lower-cased; other bytes kept.
std::string lowerAscii(std::string_view text);
// trimText then lowerAscii: the form names are compared in.
std::string normalisedName(std::string_view text);
// A JSON value as text: a string as it is, null as "null", anything else as compact JSON.
std::string jsonTextForm(const nlohmann::json& value);
// `text` with every `from` replaced by `to`, left to right; an empty `from` changes nothing.
std::string replaceAllText(std::string_view text, std::string_view from, std::string_view to);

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
