/*
 * Turns an install channel into its wire name and reports the channel of the running copy, which
 * current() sets to unknown on first use and then returns from a function-local static.
 */
#include "services/install_channel.h"

#include <optional>

#include "models/wire_name_table.h"

namespace quelvo {
namespace {

constexpr MemberNames<6> kInstallChannelNames{"appStore", "developerId", "play",
                                              "sideload", "testflight",  "unknown"};

}  // namespace

std::string_view installChannelName(InstallChannel channel) {
  return memberName(kInstallChannelNames, channel, "unknown");
}

Task<InstallChannel> InstallChannelService::current() {
  static std::optional<InstallChannel> remembered;
  if (!remembered) remembered = InstallChannel::unknown;
  co_return *remembered;
}

}  // namespace quelvo
