// Connection alerts: a desktop notification when the tunnel comes up or drops, through the
// notifier's one queue to the notification server.
#include <string>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "localization/translations.h"
#include "services/notifications/local_notifier.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"

namespace quelvo {

using namespace tray_detail;

namespace {

Task<void> showTrayAlert(std::string title) {
  try {
    auto showing = LocalNotifier::instance().showNow(std::move(title), "QuelvoVPN", kAlertId);
    co_await showing;
  } catch (...) {
    rethrowIfCancelled();
    kTrayLog.debug("connection alert not shown: {}", describeCurrentException().type);
  }
}

}  // namespace

void DesktopTray::showAlert(const std::string& state) {
  spawn(showTrayAlert(tr(std::string("tray_state_") + state)), "tray alert");
}

}  // namespace quelvo
