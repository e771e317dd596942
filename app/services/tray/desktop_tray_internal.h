#pragma once
// Shared by the files of DesktopTray, one per concern; nothing outside the tray includes it.
#include <stdexcept>
#include <string>

#include "foundation/log.h"
#include "foundation/scheduler.h"

namespace quelvo {

class DesktopTray;

namespace tray_detail {

inline constexpr Logger kTrayLog("tray");
inline constexpr Duration kPollEvery{5000};
inline constexpr Duration kStatusLimit{4000};
inline constexpr Duration kKillSwitchLimit{2000};
inline constexpr Duration kFlushLimit{2000};
inline constexpr Duration kDropGrace{8000};
inline constexpr int kAlertId = 92010;

class TrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// assets/icons/tray/<state>.png under QUELVO_ASSETS_DIR (the variable, else the build's folder).
std::string iconPath(const std::string& state);

// The one tray of the process.
DesktopTray*& slot();

}  // namespace tray_detail
}  // namespace quelvo
