#pragma once
// The trial API as the controller, picker and home use it: every operation forwards to the one
// NopayApi, and the start, connect and switch answers are reported to the trial feed.
#include <memory>
#include <optional>

#include "features/nopay/api/nopay_api.h"

namespace quelvo {

// What the trial feed learns of the route: the start answer and every connect answer (a
// switch's new connect data included).
class NopayRouteObserver {
 public:
  virtual ~NopayRouteObserver() = default;
  virtual void onStart(const NopayStart& start) = 0;
  virtual void onConnect(const NopayConnect& connect) = 0;
};

class NopayObservedApi {
 public:
  // Both are shared with the composition root; no observer reports nothing.
  NopayObservedApi(std::shared_ptr<NopayApi> api, std::shared_ptr<NopayRouteObserver> feed);

  Task<NopayOffer> fetchOffer(NopayApi::IdentityProvider identity);
  Task<NopayStart> start(NopayStartRequest request, std::optional<NopayDeviceIdentity> identity);
  Task<NopayConnect> connect(NopayConnectRequest request,
                             std::optional<Duration> timeout = std::nullopt);
  Task<NopayConfirm> confirm(NopayConfirmRequest request);
  Task<TrialStatus> heartbeat(NopayHeartbeatPhase phase, NopayHeartbeatCause cause);
  Task<NopayExtend> extend(NopayExtendRequest request);
  Task<NopaySwitchResult> switchRoute(NopaySwitchRequest request, Duration timeout);
  Task<NopayStopResult> stop(NopayStopReason reason);
  Task<TrialStatus> status();
  Task<TrialStatus> endSeen();
  Task<NopayRaceResult> raceBases();

  NopayApi& api() const { return *api_; }

 private:
  std::shared_ptr<NopayApi> api_;
  std::shared_ptr<NopayRouteObserver> feed_;
};

}  // namespace quelvo
