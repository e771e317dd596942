/*
 * Holds the desktop choices as a value and moves them between memory, JSON and the preferences.
 * Changed and parsed values both pass through the five-argument constructor, which switches off
 * choices whose prerequisites are missing. Loading falls back to the defaults, and saving reports
 * failure as false.
 */
#include "services/tray/desktop_tray_settings.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "services/prefs/prefs.h"

namespace quelvo {

DesktopTraySettings::DesktopTraySettings(bool icon, bool close, bool minimize, bool autostart,
                                         bool startHidden)
    : icon_(icon),
      close_(close),
      minimize_(minimize),
      autostart_(autostart),
      startHidden_(startHidden) {
  // Closing or minimising to the tray needs an icon, and a hidden start needs both icon and
  // autostart. Turning the icon off and on again through copyWith() therefore leaves close_ false.
  if (!icon_) close_ = minimize_ = false;
  if (!(icon_ && autostart_)) startHidden_ = false;
}

DesktopTraySettings DesktopTraySettings::copyWith(const DesktopTraySettingsChange& c) const {
  return DesktopTraySettings(c.icon.value_or(icon_), c.close.value_or(close_),
                             c.minimize.value_or(minimize_), c.autostart.value_or(autostart_),
                             c.startHidden.value_or(startHidden_));
}

std::string DesktopTraySettings::toJson() const {
  // The ordered type keeps insertion order; the plain json type would sort the keys.
  nlohmann::ordered_json j;
  j["icon"] = icon_;
  j["close"] = close_;
  j["minimize"] = minimize_;
  j["autostart"] = autostart_;
  j["startHidden"] = startHidden_;
  return j.dump();
}

DesktopTraySettings DesktopTraySettings::fromJson(std::string_view text) {
  const DesktopTraySettings defaults;
  auto j = parseJsonBounded(text);
  if (!j.is_object()) return defaults;
  // No conversion is attempted: "icon": 1 is not a boolean and yields the default true.
  auto field = [&](const char* key, bool fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  // Stored text may break the dependency rules: {"icon":false} takes close as true by default, and
  // the constructor then clears it.
  return DesktopTraySettings(field("icon", defaults.icon_), field("close", defaults.close_),
                             field("minimize", defaults.minimize_),
                             field("autostart", defaults.autostart_),
                             field("startHidden", defaults.startHidden_));
}

Task<DesktopTraySettings> DesktopTraySettings::load() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    auto stored = prefs->getString(kDesktopTrayPrefKey);
    co_return stored ? fromJson(*stored) : DesktopTraySettings();
  } catch (...) {
    rethrowIfCancelled();
    co_return DesktopTraySettings();
  }
}

Task<bool> DesktopTraySettings::save() const {
  try {
    Prefs* prefs = co_await Prefs::instance();
    co_return co_await prefs->setString(kDesktopTrayPrefKey, toJson());
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

}  // namespace quelvo
