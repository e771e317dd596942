#pragma once
// The words of blocked-site notices and of the blocked-sites history, built in for twelve
// languages: the daemon receives them with the custody's configuration, so they cannot wait for
// the translation assets.
#include <string>
#include <vector>

namespace quelvo {

struct BlockedOsText {
  std::string title, body, actionTitle;

  // The code is cut at its first "_" or "-"; an unknown language gives English.
  static BlockedOsText forLanguage(const std::string& code);
  // With the company flag the body names the company's rules (and has no "{rule}").
  static BlockedOsText forSource(const std::string& code, bool company);
  // Waiting, unavailable, explanation.
  static std::vector<std::string> historyForLanguage(const std::string& code);

  bool operator==(const BlockedOsText&) const = default;
};

}  // namespace quelvo
