#pragma once
// How the application lives on the desktop: tray icon, close and minimise to the tray, start with
// the session, start hidden. Stored as "desktop.tray.v1"; every change goes through copyWith so the
// dependency rules always hold.
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kDesktopTrayPrefKey = "desktop.tray.v1";

struct DesktopTraySettingsChange {
  std::optional<bool> icon, close, minimize, autostart, startHidden;
};

class DesktopTraySettings {
 public:
  DesktopTraySettings() = default;
  DesktopTraySettings(bool icon, bool close, bool minimize, bool autostart, bool startHidden);

  bool icon() const { return icon_; }
  bool close() const { return close_; }
  bool minimize() const { return minimize_; }
  bool autostart() const { return autostart_; }
  bool startHidden() const { return startHidden_; }

  DesktopTraySettings copyWith(const DesktopTraySettingsChange& change) const;

  // Compact JSON with the five keys in field order.
  std::string toJson() const;
  // Anything that is not a JSON object gives the defaults; non-boolean fields take their default.
  static DesktopTraySettings fromJson(std::string_view text);

  static Task<DesktopTraySettings> load();
  Task<bool> save() const;

  friend bool operator==(const DesktopTraySettings&, const DesktopTraySettings&) = default;

 private:
  bool icon_ = true;
  bool close_ = true;
  bool minimize_ = false;
  bool autostart_ = false;
  bool startHidden_ = false;
};

}  // namespace quelvo
