#include "models/place_text.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace quelvo::place_text {

std::string trimmed(std::string_view text) {
  const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
  size_t start = 0;
  size_t end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return std::string(text.substr(start, end - start));
}

namespace {
std::string folded(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return lowerAscii(text);
  gchar* f = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
  std::string out(f);
  g_free(f);
  return out;
}
}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

size_t characters(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text.size();
  return static_cast<size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

}  // namespace quelvo::place_text
