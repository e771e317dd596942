/*
 * Reads a trace answer line by line, keeping the address and country and ignoring other keys.
 */
#include "services/connection_check/connection_trace.h"

namespace quelvo {

namespace {

std::string_view connectionTraceTrim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlank);
  // Blank-only text has no last character to measure to, so it ends here as an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

std::optional<ConnectionTrace> ConnectionTrace::parse(std::string_view text) {
  ConnectionTrace trace;
  size_t start = 0;
  // `start` may equal the size after a final newline; find and substr both allow that position.
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t eq = line.find('=');
    // Splits at the first '=', so later ones stay in the value. "loc=SE\r" gives SE, because the
    // trim drops the carriage return.
    if (eq != std::string_view::npos && eq > 0) {
      const std::string_view key = connectionTraceTrim(line.substr(0, eq));
      const std::string_view value = connectionTraceTrim(line.substr(eq + 1));
      if (key == "ip") trace.ip = std::string(value);
      if (key == "loc") trace.country = std::string(value);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (trace.ip.empty()) return std::nullopt;
  return trace;
}

}  // namespace quelvo
