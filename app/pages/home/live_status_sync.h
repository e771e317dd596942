#pragma once
// Keeps the main control in step with the engine between home's own operations: a tunnel the
// daemon stopped, brought back or reconnects by itself (a stop or reconnect at the second reading
// in a row, a restored tunnel at the first), a long reconnect in place handed to the connection
// wait, and a tunnel the system started for another service than the selected one.
#include "pages/home/home_context.h"

namespace quelvo {

class LiveStatusSync {
 public:
  explicit LiveStatusSync(HomeContext& context) : ctx_(context) {}

  Task<void> _syncLiveTunnelStatus();
  void _checkLongReconnectInPlace();
  void _followTunnelStartedBySystem(TunnelStatus status);
  void _resolveTunnelMismatch(const ActiveServicePtr& running, const ActiveServicePtr& selected);

 private:
  static Task<void> sync(HomeContext* ctx, LiveStatusSync* self);
  static Task<void> watchLongReconnect(HomeContext* ctx, Duration limit);

  HomeContext& ctx_;
};

}  // namespace quelvo
