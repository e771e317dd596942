#pragma once
// Channel and method names shared by the runner and the application library.
#include <string>
#include <string_view>

#include "foundation/app_id.h"

namespace quelvo {

// The platform channel of the GTK application: the runner sends each launch's arguments on it.
inline constexpr const char* kGtkApplicationChannel = "gtk/application";
// Its one method; the argument is the list of argument strings, program name dropped.
inline constexpr const char* kCommandLineMethod = "command-line";

// "<app id>/<name>", the app's own channels (for example "reconnect_hold", "kestrix").
inline std::string appChannel(std::string_view name) {
  return std::string(kAppId) + "/" + std::string(name);
}

}  // namespace quelvo
