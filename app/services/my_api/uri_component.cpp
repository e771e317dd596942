/*
 * Percent-encodes text byte by byte, so a multi-byte UTF-8 character becomes several escapes.
 */
#include "services/my_api/uri_component.h"

#include <glib.h>

namespace quelvo {

std::string encodeUriComponent(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up; a space, 0x20, gives
  // "%20".
  for (unsigned char c : text) {
    if (g_ascii_isalnum(c) ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string encodeUriSegment(std::string_view text) {
  const std::string copy(text);
  gchar* escaped = g_uri_escape_string(copy.c_str(), nullptr, FALSE);
  std::string out = escaped != nullptr ? escaped : "";
  g_free(escaped);
  return out;
}

}  // namespace quelvo
