/*
 * Cuts the blanks by index search, or on a temporary GLib copy that is freed before returning.
 */
#include "localization/ascii_trim.h"

#include <glib.h>

namespace quelvo {

std::string trimAscii(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  // Empty or all-blank text gives an empty string.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

std::string trimAsciiCText(const std::string& text) {
  gchar* copy = g_strdup(text.c_str());
  std::string out = g_strstrip(copy);
  g_free(copy);
  return out;
}

}  // namespace quelvo
