#pragma once
// Registration of each desktop plug-in through its registrar. The runner calls them in its fixed
// order; each provides its typed service to the registry.
#include <memory>
#include <string>
#include <vector>

#include "channels/plugin_registry.h"

namespace quelvo::desktop {

void registerAlertDialogs(PluginRegistrar& registrar);
void registerSecureStorage(PluginRegistrar& registrar);
void registerTimeZone(PluginRegistrar& registrar);

// The runner's side of the "gtk/application" channel.
class GtkApplicationChannel {
 public:
  explicit GtkApplicationChannel(BinaryMessenger& messenger);
  // Sends "command-line" with the arguments; no answer is awaited.
  void sendCommandLine(const std::vector<std::string>& arguments) const;

 private:
  BinaryMessenger& messenger_;
};
std::shared_ptr<GtkApplicationChannel> registerGtkApplication(PluginRegistrar& registrar);

void registerAudioRecorder(PluginRegistrar& registrar);
void registerScreenGeometry(PluginRegistrar& registrar);
void registerTray(PluginRegistrar& registrar);
void registerUrlLauncher(PluginRegistrar& registrar);
// Manages the top-level window of the registrar's view.
void registerWindowManager(PluginRegistrar& registrar);
void registerWireGuard(PluginRegistrar& registrar);
// The platform services beside the plug-ins: clipboard, network interfaces, file opening and
// process launching.
void registerDesktopServices(PluginRegistrar& registrar);

}  // namespace quelvo::desktop
