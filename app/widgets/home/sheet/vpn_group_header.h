#pragma once
// The header of one group of services in the location sheet: the kind's icon on a tinted disc,
// the title and detail on one line and, for more than one service, the group's size.
#include <string>

#include "widgets/element.h"
#include "widgets/home/vpn_list_groups.h"

namespace quelvo {

// The title and the detail a group's header shows.
struct VpnGroupHeaderTexts {
  std::string title;
  std::string detail;  // empty for none
};
VpnGroupHeaderTexts vpnGroupHeaderTexts(const VpnListGroup& group);

// Keyed "vpn-group-header-" and the group key.
Widget VpnGroupHeader(const VpnListGroup& group);

}  // namespace quelvo
