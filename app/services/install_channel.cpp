#include "services/install_channel.h"

#include <optional>

namespace quelvo {

std::string_view installChannelName(InstallChannel channel) {
  switch (channel) {
    case InstallChannel::appStore:
      return "appStore";
    case InstallChannel::developerId:
      return "developerId";
    case InstallChannel::play:
      return "play";
    case InstallChannel::sideload:
      return "sideload";
    case InstallChannel::testflight:
      return "testflight";
    case InstallChannel::unknown:
      return "unknown";
  }
  return "unknown";
}

Task<InstallChannel> InstallChannelService::current() {
  static std::optional<InstallChannel> remembered;
  if (!remembered) remembered = InstallChannel::unknown;
  co_return *remembered;
}

}  // namespace quelvo
