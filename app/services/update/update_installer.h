#pragma once
// The package manager command that installs an update on Linux, ready to paste into a shell.
#include <optional>
#include <string>

#include "services/update_check/linux_install_info.h"

namespace quelvo {

// With the product's repository configured (or without a file): the upgrade command of the
// format; otherwise the install command of the file, its path quoted for a POSIX shell.
std::string linuxUpdateCommand(const LinuxInstallInfo& install,
                               const std::optional<std::string>& file);

}  // namespace quelvo
