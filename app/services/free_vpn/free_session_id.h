#pragma once
// How a free-tariff session is named: the backend's session id is a lower-case UUID, and the
// engine runs it as the service "free:" followed by that id.
#include <string_view>

namespace quelvo {

inline constexpr std::string_view kFreeServicePrefix = "free:";

// A lower-case UUID in the 8-4-4-4-12 form (capital letters refused).
inline bool isFreeSessionUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "free:" and a session id.
inline bool isFreeSessionId(std::string_view id) {
  return id.starts_with(kFreeServicePrefix) &&
         isFreeSessionUuid(id.substr(kFreeServicePrefix.size()));
}

}  // namespace quelvo
