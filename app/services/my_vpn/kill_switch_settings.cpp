#include "services/my_vpn/kill_switch_settings.h"

#include "services/my_vpn/engine_log.h"
#include "services/my_vpn/engine_prefs.h"

namespace quelvo {
namespace {

std::string errorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

Task<bool> KillSwitchSettings::isEnabled() {
  std::exception_ptr failure;
  std::optional<bool> value;
  try {
    value = co_await enginePrefs().getBool(kKillSwitchPreference);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    engineDebug("KillSwitchSettings.isEnabled error: " + errorText(failure));
    co_return false;
  }
  co_return value.value_or(false);
}

Task<bool> KillSwitchSettings::setEnabled(bool enabled) {
  std::exception_ptr failure;
  try {
    co_await enginePrefs().setBool(kKillSwitchPreference, enabled);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    engineDebug("KillSwitchSettings.setEnabled prefs error: " + errorText(failure));
    co_return false;
  }
  co_return true;
}

Task<std::optional<std::string>> KillSwitchSettings::connectionStatus() {
  return readyTask(std::optional<std::string>());
}

Task<void> KillSwitchSettings::clearOnDemand() { return readyTask(); }
Task<void> KillSwitchSettings::syncFromNative() { return readyTask(); }

void KillSwitchSettings::trace(std::string_view text) { engineDebug("[QuelvoTrace] " + std::string(text)); }

}  // namespace quelvo
