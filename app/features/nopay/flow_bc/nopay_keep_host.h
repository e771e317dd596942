#pragma once
// The four home-page callbacks that the keep flow needs, copied one by one from the home page's
// callbacks when a flow is made.
#include <functional>

#include "foundation/task.h"

namespace quelvo {

struct NopayKeepHost {
  // Opens the ordinary purchase page.
  std::function<Task<void>()> addServer;
  // Resets and reloads the services list.
  std::function<Task<void>()> reloadServices;
  // The user's own VPN services on the home page.
  std::function<int()> ownVpnCount;
  // Connects the user's own service; true when the tunnel came up.
  std::function<Task<bool>()> connectOwn;
};

}  // namespace quelvo
