/*
 * Gives each desktop plug-in a registrar fetched from the view's registry under a name of its own,
 * in one straight run that checks no result.
 */
#include "plugin_registrant.h"

#include "desktop/artifact_saver_plugin.h"
#include "desktop/desktop_notifications_plugin.h"
#include "desktop/plugins.h"

// The registry is dereferenced at once and must not be null; activation calls this after the view
// is realized and before it takes the focus.
void fl_register_plugins(quelvo::PluginRegistry* registry) {
  using namespace quelvo::desktop;
  registerAlertDialogs(registry->registrarFor("alert_dialogs"));
  registerSecureStorage(registry->registrarFor("secure_storage"));
  registerTimeZone(registry->registrarFor("time_zone"));
  registerGtkApplication(registry->registrarFor("gtk_application"));
  registerAudioRecorder(registry->registrarFor("audio_recorder"));
  registerScreenGeometry(registry->registrarFor("screen_geometry"));
  registerTray(registry->registrarFor("tray"));
  registerUrlLauncher(registry->registrarFor("url_launcher"));
  registerWindowManager(registry->registrarFor("window_manager"));
  registerWireGuard(registry->registrarFor("wireguard"));
  registerDesktopServices(registry->registrarFor("desktop_services"));
  registerDesktopNotifications(registry->registrarFor("desktop_notifications"));
  registerArtifactSaver(registry->registrarFor("artifact_saver"));
}
