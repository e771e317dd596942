#pragma once
// The two buttons under an error that says the system refused the VPN permission.
#include <functional>

#include "widgets/element.h"

namespace quelvo {

struct VpnPermissionActionsOptions {
  Key key;
  std::function<void()> onRetry;
};
Widget VpnPermissionActions(VpnPermissionActionsOptions options);

}  // namespace quelvo
