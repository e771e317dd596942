// Applying new tray settings: all of them or, on any failure, none.
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "localization/translations.h"
#include "services/tray/desktop_autostart.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"

namespace quelvo {

using namespace tray_detail;

// Takes the steps in order (autostart entry, icon, stored preferences) and undoes them if one
// throws. Listeners hear of the start and of the outcome; a call made while another is running
// returns false with its settings dropped.
Task<bool> DesktopTray::apply(DesktopTraySettings next) {
  if (applying_) co_return false;
  applying_ = true;
  message_.reset();
  notifyListeners();
  const DesktopTraySettings previous = settings_;
  const bool autostartChanged = next.autostart() != previous.autostart();
  const Alive alive = lifetime_.token();
  try {
    // The window comes up before the icon goes, so the application stays reachable.
    if (!next.icon()) show();
    if (autostartChanged) DesktopAutostart::apply(next.autostart());
    // Assigned before syncIcon, which takes no argument and so has to find the new settings in the
    // member.
    settings_ = next;
    co_await syncIcon();
    if (!alive) co_return false;
    // Results are read into locals: g++ 12 miscompiles a co_await inside a condition inside a try.
    bool iconRefused = false;
    // A missing icon is a failure only when a host is there to show it; without one the wish is
    // still saved.
    if (settings_.icon() && !iconVisible_) iconRefused = co_await hostAvailable();
    if (!alive) co_return false;
    if (iconRefused) throw TrayError("Icon unavailable");
    const bool saved = co_await settings_.save();
    if (!alive) co_return false;
    if (!saved) throw TrayError("Preference write failed");
    applying_ = false;
    notifyListeners();
    co_return true;
  } catch (...) {
    rethrowIfCancelled();
    kTrayLog.debug("apply: {}", describeCurrentException().logLine());
  }
  // Restored before the second syncIcon, so the icon follows the old settings again.
  settings_ = previous;
  if (autostartChanged) {
    try {
      // A failure here is swallowed so that the icon is still put back and the message still set.
      DesktopAutostart::apply(previous.autostart());
    } catch (...) {
    }
  }
  try {
    co_await syncIcon();
  } catch (...) {
    rethrowIfCancelled();
  }
  if (!alive) co_return false;
  message_ = tr("tray_operation_failed");
  applying_ = false;
  notifyListeners();
  co_return false;
}

}  // namespace quelvo
