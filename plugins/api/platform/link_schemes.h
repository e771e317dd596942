#pragma once
// The schemes this program hands to a browser or another application. Everything else (file,
// data, script, smb, ssh and whatever handler the desktop has registered) stays closed: a link
// from the backend or a share must never reach a local resource or a shell.
#include <array>
#include <string>
#include <string_view>

namespace quelvo {

inline constexpr std::array<std::string_view, 15> kOpenableLinkSchemes = {
    "https", "http",   "ftp", "mailto", "happ",      "viber", "tt",    "vless",
    "vmess", "trojan", "ss",  "hy2",    "hysteria2", "socks", "socks5"};

// The scheme of a URI in lower case ("" when the text has none).
inline std::string linkScheme(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (char c : uri.substr(0, colon)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(other && !scheme.empty())) return {};
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return scheme;
}

inline bool isOpenableLink(std::string_view uri) {
  const std::string scheme = linkScheme(uri);
  for (std::string_view allowed : kOpenableLinkSchemes)
    if (scheme == allowed) return true;
  return false;
}

}  // namespace quelvo
