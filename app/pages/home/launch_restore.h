#pragma once
// Home's start in line with the tunnel: token, history and preferences, the services, the engine's
// remembered active service, the selection, the tunnel's real status and the automatic connect
// (after an in-app update, or with On Demand). The status check also follows every connection
// change the engine announces.
#include "pages/home/home_context.h"

namespace quelvo {

class LaunchRestore {
 public:
  explicit LaunchRestore(HomeContext& context) : ctx_(context) {}

  void _restoreThenLoad();
  void _checkInitialVpnStatus();
  Task<void> checkInitialVpnStatus() { return check(&ctx_); }
  Task<void> restoreThenLoad() { return restore(&ctx_); }

 private:
  static Task<void> restore(HomeContext* ctx);
  static Task<void> check(HomeContext* ctx);
  static Task<void> autoConnectAtLaunchIfOnDemand(HomeContext* ctx);

  HomeContext& ctx_;
};

}  // namespace quelvo
