// The orderly quit: icon down, diagnostics handed over, preferences flushed; the tunnel is never
// touched.
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "platform/window_manager.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"

namespace quelvo {

using namespace tray_detail;

Task<void> DesktopTray::quit() {
  if (quitting_ || stopped_) co_return;
  quitting_ = true;
  stopped_ = true;
  stopPolling();
  const Alive alive = lifetime_.token();
  try {
    if (iconSet_ && tray_) {
      try {
        co_await serialised(&DesktopTray::destroyIconStep);
      } catch (...) {
        rethrowIfCancelled();
        kTrayLog.debug("quit icon: {}", describeCurrentException().type);
      }
      if (!alive) co_return;
    }
    // Hand-over and flush are best effort: a failure there must not keep the process alive.
    try {
      co_await hooks_.handOverDiagnostics();
    } catch (...) {
      rethrowIfCancelled();
      kTrayLog.debug("quit diagnostics: {}", describeCurrentException().type);
    }
    if (!alive) co_return;
    try {
      co_await withTimeout(hooks_.flushPreferences(), kFlushLimit);
    } catch (...) {
      rethrowIfCancelled();
      kTrayLog.debug("quit preferences: {}", describeCurrentException().type);
    }
    if (!alive) co_return;
    if (!window_) throw TrayError("no window to close");
    window_->setPreventClose(false);
    window_->destroy();
  } catch (...) {
    // The process did not end: stay usable, so quit and close work again.
    quitting_ = false;
    stopped_ = false;
    if (initialized_) {
      startPolling();
      spawn(syncIcon(), "tray restore icon");
    }
    throw;
  }
}

}  // namespace quelvo
