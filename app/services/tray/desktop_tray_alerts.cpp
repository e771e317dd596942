// Connection alerts: a desktop notification when the tunnel comes up or drops.
#include <memory>

#include "channels/plugin_registry.h"
#include "foundation/exception_text.h"
#include "localization/translations.h"
#include "platform/desktop_notifications.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"

namespace quelvo {

using namespace tray_detail;

void DesktopTray::showAlert(const std::string& state) {
  auto notifications = platformService<DesktopNotifications>();
  if (!notifications) {
    kTrayLog.debug("connection alert not shown: no notification service");
    return;
  }
  spawn(
      [](std::shared_ptr<DesktopNotifications> n, std::string title) -> Task<void> {
        try {
          co_await n->show(kAlertId, title, "QuelvoVPN");
        } catch (...) {
          kTrayLog.debug("connection alert not shown: {}", describeCurrentException().type);
        }
      }(notifications, tr(std::string("tray_state_") + state)),
      "tray alert");
}

}  // namespace quelvo
