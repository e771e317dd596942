#pragma once
// The user's kill-switch choice, handed to the daemon with every start, and the engine's trace
// line.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kKillSwitchPreference = "kill_switch_enabled";

class KillSwitchSettings {
 public:
  static Task<bool> isEnabled();
  // True when stored.
  static Task<bool> setEnabled(bool enabled);
  // The platform's own kill-switch state; this desktop has none.
  static Task<std::optional<std::string>> connectionStatus();
  static Task<void> clearOnDemand();
  static Task<void> syncFromNative();
  // "[QuelvoTrace] " + text.
  static void trace(std::string_view text);
};

}  // namespace quelvo
