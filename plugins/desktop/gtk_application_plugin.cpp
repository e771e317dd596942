/*
 * Sends command-line arguments over a method channel; registration returns the sender to its
 * caller and also has the registrar keep it alive.
 */
#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "desktop/plugins.h"

namespace quelvo::desktop {

// Only a reference is stored, so the messenger must outlive this object.
GtkApplicationChannel::GtkApplicationChannel(BinaryMessenger& messenger) : messenger_(messenger) {}

void GtkApplicationChannel::sendCommandLine(const std::vector<std::string>& arguments) const {
  MethodChannel(messenger_, kGtkApplicationChannel)
      .send(kCommandLineMethod, toEncodable(arguments));
}

std::shared_ptr<GtkApplicationChannel> registerGtkApplication(PluginRegistrar& registrar) {
  auto channel = std::make_shared<GtkApplicationChannel>(registrar.messenger());
  registrar.keepAlive(channel);
  return channel;
}

}  // namespace quelvo::desktop
