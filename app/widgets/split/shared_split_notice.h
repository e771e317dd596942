#pragma once
// The notice that takes the place of the split routing card for a VPN another account shares with
// the user: its owner's rules decide the routing, so there is nothing to edit here.
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

struct SharedSplitNoticeOptions {
  Key key;
  std::optional<std::string> owner;  // who shares the VPN ("shared_by"); none or empty: unnamed
};

// View key "shared-split-notice" unless one is given.
Widget SharedSplitNotice(SharedSplitNoticeOptions options = {});

}  // namespace quelvo
