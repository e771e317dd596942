/*
 * Chooses between an upgrade from the configured repository and an install of a downloaded file,
 * in apt or dnf form.
 */
#include "services/update/update_installer.h"

namespace quelvo {

namespace {
// Inside single quotes only the quote itself is special, so it closes, adds \' and reopens: it's
// becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}
}  // namespace

std::string linuxUpdateCommand(const LinuxInstallInfo& install,
                               const std::optional<std::string>& file) {
  const bool deb = install.package == LinuxPackage::deb;
  if (install.repoConfigured || !file) {
    return deb ? "sudo apt update && sudo apt install --only-upgrade quelvovpn-desktop"
               : "sudo dnf upgrade --refresh quelvovpn-desktop";
  }
  return std::string(deb ? "sudo apt install " : "sudo dnf install ") + shellQuoted(*file);
}

}  // namespace quelvo
