#include "services/my_vpn/kill_switch_settings.h"

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "services/prefs/prefs.h"
#include "utils/exception_what.h"

namespace quelvo {

Task<bool> KillSwitchSettings::isEnabled() {
  std::exception_ptr failure;
  std::optional<bool> value;
  try {
    Prefs* prefs = co_await Prefs::instance();
    value = prefs->getBool(kKillSwitchPreference);
  } catch (...) {
    rethrowIfCancelled();
    failure = std::current_exception();
  }
  if (failure) {
    logLine(LogLevel::debug, "KillSwitchSettings.isEnabled error: " + exceptionWhat(failure));
    co_return false;
  }
  co_return value.value_or(false);
}

Task<bool> KillSwitchSettings::setEnabled(bool enabled) {
  std::exception_ptr failure;
  bool stored = false;
  try {
    Prefs* prefs = co_await Prefs::instance();
    stored = co_await prefs->setBool(kKillSwitchPreference, enabled);
  } catch (...) {
    rethrowIfCancelled();
    failure = std::current_exception();
  }
  if (failure) {
    logLine(LogLevel::debug,
            "KillSwitchSettings.setEnabled prefs error: " + exceptionWhat(failure));
    co_return false;
  }
  co_return stored;
}

Task<std::optional<std::string>> KillSwitchSettings::connectionStatus() {
  return readyTask(std::optional<std::string>());
}

Task<void> KillSwitchSettings::clearOnDemand() { return readyTask(); }
Task<void> KillSwitchSettings::syncFromNative() { return readyTask(); }

void KillSwitchSettings::trace(std::string_view text) {
  logLine(LogLevel::debug, "[QuelvoTrace] " + std::string(text));
}

}  // namespace quelvo
