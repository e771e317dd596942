// Close and minimise to the tray, and bringing the window back.
#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "platform/window_manager.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"

namespace quelvo {

using namespace tray_detail;

// The window is looked up on first need and kept; without one this does nothing.
void DesktopTray::show() {
  if (!window_) window_ = platformService<WindowManager>();
  if (!window_) return;
  window_->setSkipTaskbar(false);
  if (window_->isMinimized()) window_->restore();
  window_->show();
  window_->focus();
}

void DesktopTray::showWindowQuietly() {
  try {
    show();
  } catch (...) {
  }
}

// The icon is synchronised before the window goes, because a hidden window without an icon would
// leave the user no way back from the tray. If the sync fails, the icon counts as not visible and
// the window is shown instead.
Task<void> DesktopTray::hide() {
  if (hiding_) co_return;
  hiding_ = true;
  const Alive alive = lifetime_.token();
  try {
    co_await syncIcon();
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return;
    iconVisible_ = false;
    kTrayLog.debug("hide: {}", describeCurrentException().type);
  }
  if (!alive) co_return;
  if (iconVisible_) {
    window_->hide();
  } else {
    showWindowQuietly();
  }
  hiding_ = false;
}

Task<void> DesktopTray::onWindowClose() {
  if (stopped_) co_return;
  if (settings_.close() && settings_.icon()) {
    const Alive alive = lifetime_.token();
    co_await hide();
    // A visible icon means the window went to the tray; otherwise control falls through to quit().
    if (!alive || iconVisible_) co_return;
  }
  // No tray to hide into: closing ends the application.
  try {
    co_await quit();
  } catch (...) {
    // quit() throws when the process did not end, after making the tray usable again.
    rethrowIfCancelled();
    kTrayLog.debug("quit: {}", describeCurrentException().type);
  }
}

Task<void> DesktopTray::onWindowMinimize() {
  if (settings_.minimize() && iconVisible_) co_await hide();
}

}  // namespace quelvo
