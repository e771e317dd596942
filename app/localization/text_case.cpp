/*
 * Changes letter case byte by byte for ASCII, or through GLib for all of Unicode.
 */
#include "localization/text_case.h"

#include <glib.h>

namespace quelvo {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(g_ascii_toupper(c));
  return out;
}

std::string unicodeLower(std::string_view s) {
  // g_utf8_strdown needs valid UTF-8. A NUL inside the given length also fails this test and takes
  // the ASCII way.
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return lowerAscii(s);
  gchar* folded = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  std::string out(folded);
  g_free(folded);
  return out;
}

}  // namespace quelvo
