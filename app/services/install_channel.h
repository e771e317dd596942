#pragma once
// Where the running copy was installed from; always unknown on this desktop.
#include <string_view>

#include "foundation/task.h"

namespace quelvo {

enum class InstallChannel { appStore, developerId, play, sideload, testflight, unknown };

// The wire form ("unknown", ...).
std::string_view installChannelName(InstallChannel channel);

class InstallChannelService {
 public:
  static Task<InstallChannel> current();
};

}  // namespace quelvo
