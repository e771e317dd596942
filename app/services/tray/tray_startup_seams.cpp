/*
 * Registers three callbacks through which start-up code reaches the tray without calling it
 * directly; readiness and initialisation first check that the desktop supports a tray.
 */
#include "services/tray/tray_startup_seams.h"

#include "services/startup/startup_seams.h"
#include "services/tray/desktop_tray.h"

namespace quelvo {

void installTrayStartupSeams() {
  auto& s = startupSeams();
  s.trayReady.install(
      [] { return DesktopTray::supported() && DesktopTray::instance().initialized(); });
  s.showWindow.install([] { DesktopTray::instance().show(); });
  s.initTray.install([](std::vector<std::string> args) {
    if (DesktopTray::supported())
      spawn(DesktopTray::instance().initialize(std::move(args)), "tray");
  });
}

}  // namespace quelvo
