#pragma once
// The desktop session's autostart entry: "<config dir>/autostart/<app id>.desktop", starting this
// executable with "--quelvo-login". Failures throw DesktopAutostartError with the user-facing
// reason.
#include <optional>
#include <stdexcept>
#include <string>

namespace quelvo {

class DesktopAutostartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DesktopAutostart {
 public:
  // Whether an entry for the running executable exists and is not disabled by a desktop tool.
  static bool isEnabled();
  // Writes (through a temporary file) or removes the entry, then checks that the state changed.
  static void apply(bool enabled);
  // The entry's text for that executable.
  static std::string linuxDesktopEntry(const std::string& executablePath);
  // The path escaped for a quoted Exec argument.
  static std::string escapeExecPath(const std::string& path);
  // Where the entry lives.
  static std::string entryPath();

  // Tests: the executable path to use instead of the running one (nothing: the real one).
  static void setExecutablePathForTest(std::optional<std::string> path);
  static std::string executablePath();
};

}  // namespace quelvo
