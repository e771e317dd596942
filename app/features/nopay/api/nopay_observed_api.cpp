#include "features/nopay/api/nopay_observed_api.h"

#include <utility>

namespace quelvo {

NopayObservedApi::NopayObservedApi(std::shared_ptr<NopayApi> api,
                                   std::shared_ptr<NopayRouteObserver> feed)
    : api_(std::move(api)), feed_(std::move(feed)) {}

Task<NopayOffer> NopayObservedApi::fetchOffer(NopayApi::IdentityProvider identity) {
  return api_->fetchOffer(std::move(identity));
}

Task<NopayStart> NopayObservedApi::start(NopayStartRequest request,
                                         std::optional<NopayDeviceIdentity> identity) {
  auto api = api_;
  auto feed = feed_;
  Task<NopayStart> starting = api->start(std::move(request), std::move(identity));
  NopayStart answer = co_await starting;
  if (feed) feed->onStart(answer);
  co_return answer;
}

Task<NopayConnect> NopayObservedApi::connect(NopayConnectRequest request,
                                             std::optional<Duration> timeout) {
  auto api = api_;
  auto feed = feed_;
  Task<NopayConnect> connecting = api->connect(std::move(request), timeout);
  NopayConnect answer = co_await connecting;
  if (feed) feed->onConnect(answer);
  co_return answer;
}

Task<NopayConfirm> NopayObservedApi::confirm(NopayConfirmRequest request) {
  return api_->confirm(std::move(request));
}

Task<TrialStatus> NopayObservedApi::heartbeat(NopayHeartbeatPhase phase,
                                              NopayHeartbeatCause cause) {
  return api_->heartbeat(phase, cause);
}

Task<NopayExtend> NopayObservedApi::extend(NopayExtendRequest request) {
  return api_->extend(std::move(request));
}

Task<NopaySwitchResult> NopayObservedApi::switchRoute(NopaySwitchRequest request,
                                                      Duration timeout) {
  auto api = api_;
  auto feed = feed_;
  Task<NopaySwitchResult> switching = api->switchRoute(std::move(request), timeout);
  NopaySwitchResult answer = co_await switching;
  if (feed) feed->onConnect(answer.connect);
  co_return answer;
}

Task<NopayStopResult> NopayObservedApi::stop(NopayStopReason reason) { return api_->stop(reason); }

Task<TrialStatus> NopayObservedApi::status() { return api_->status(); }

Task<TrialStatus> NopayObservedApi::endSeen() { return api_->endSeen(); }

Task<NopayRaceResult> NopayObservedApi::raceBases() { return api_->raceBases(); }

}  // namespace quelvo
