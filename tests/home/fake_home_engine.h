#pragma once
// A scripted tunnel controller for the home page: its status (answered at once, or held until the
// test releases it), connect result and delay, generation, apply count, active service and last
// result; it records every stop with its source.
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "pages/home/home_engine.h"

namespace quelvo::testing {

class FakeHomeEngine : public HomeEngine {
 public:
  Task<TunnelStatus> status() override {
    ++statusReads;
    if (holdStatus) {
      heldStatus.emplace();
      return heldStatus->future();
    }
    return readyTask(tunnelStatus);
  }
  // Answers the held status read.
  void releaseStatus(TunnelStatus answer) {
    auto held = *heldStatus;
    heldStatus.reset();
    holdStatus = false;
    held.complete(answer);
  }
  Task<bool> disconnect(DisconnectSource source) override {
    stops.push_back(source);
    ++generation;
    tunnelStatus = TunnelStatus::disconnected;
    activeService.reset();
    return readyTask(true);
  }
  Task<ConnectResult> connect(ActiveServicePtr service, VPNProtocolType) override {
    ++generation;
    connects.push_back(service ? service->id : "");
    return delayed(connectResult, connectDelay);
  }
  int64_t connectGeneration() const override { return generation; }
  int configurationApplyCount() const override { return applyCount; }
  std::optional<std::string> activeServiceId() const override { return activeService; }
  std::optional<ConnectResult> lastConnectResult() const override { return lastResult; }
  std::optional<VPNProtocolType> selectedProtocol() const override { return protocol; }
  bool splitTunnelActive() const override { return split; }
  std::function<ActiveServicePtr()>& selectionHook() override { return hook; }

  TunnelStatus tunnelStatus = TunnelStatus::disconnected;
  bool holdStatus = false;
  std::optional<Completer<TunnelStatus>> heldStatus;
  int statusReads = 0;
  ConnectResult connectResult = ConnectResult::success();
  Duration connectDelay{0};
  int64_t generation = 0;
  int applyCount = 0;
  std::optional<std::string> activeService;
  std::optional<ConnectResult> lastResult;
  std::optional<VPNProtocolType> protocol;
  bool split = false;
  std::function<ActiveServicePtr()> hook;
  std::vector<DisconnectSource> stops;
  std::vector<std::string> connects;

 private:
  static Task<ConnectResult> delayed(ConnectResult result, Duration wait) {
    if (wait.count() > 0) co_await sleep(wait);
    co_return result;
  }
};

}  // namespace quelvo::testing
