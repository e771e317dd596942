#pragma once
// Home mounted with the fixer's seams reset: the traffic verdicts it records, the probe's answer,
// the services list it reads, and a task's answer read after fake time moved.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "home/home_harness.h"
#include "pages/home/autofix_on_home.h"
#include "pages/home/autofix_reconnect_run.h"
#include "services/assistant_draft.h"

namespace quelvo::testing {

struct TrafficVerdict {
  bool alive = false;
  std::string protocol;
  std::string serviceId;
};

inline std::vector<TrafficVerdict> gTraffic;
inline bool gProbeAlive = true;
inline ActiveServiceList gAutofixListed;

inline Task<ServicesRead> autofixListedRead(AccountRequestScope, OwnerTest) {
  return readyTask(ServicesRead::data(gAutofixListed));
}

inline Task<AutofixNetworkFacts> autofixStopOnlyMeasure(AutofixMeasureArgs args) {
  AutofixNetworkFacts facts;
  facts.wasConnected = args.tunnelUp;
  if ((args.tunnelUp || args.tunnelConnecting) && args.disconnect) {
    auto stopping = args.disconnect();
    co_await stopping;
  }
  co_return facts;
}

class AutofixHarness : public HomeHarness {
 protected:
  using P = VPNProtocolType;

  AutofixHarness() {
    AutofixSeams::resetForTest();
    AssistantDraftSeams::resetForTest();
    gTraffic.clear();
    gProbeAlive = true;
    gAutofixListed.clear();
    auto& seams = homeSeams();
    seams.performActiveServicesRead.replace(autofixListedRead);
    seams.trafficProbe.replace([] { return readyTask(gProbeAlive); });
    // Home's side of the check: the tunnel is stopped as asked, nothing is probed.
    autofixSeams().measure.replace(autofixStopOnlyMeasure);
    seams.autofixRecordTraffic.replace([](bool alive, std::string protocol, std::string id) {
      gTraffic.push_back({alive, protocol, id});
    });
    engine->available = std::vector<P>{P::wireguard, P::vless, P::quelvoKestrix};
    engine->connectSetsActive = true;
    engine->statusAfterConnect = TunnelStatus::connected;
  }
  ~AutofixHarness() override {
    AutofixSeams::resetForTest();
    AssistantDraftSeams::resetForTest();
  }

  // Home with the first service selected on WireGuard, the tunnel down.
  HomePageState& ready(const std::vector<nlohmann::json>& services = {serviceJson("svc-a")}) {
    gAutofixListed.clear();
    for (const auto& s : services) gAutofixListed.push_back(serviceOf(s));
    auto& home = mount();
    home.model().services._services = gAutofixListed;
    home.model().services._servicesLoading = false;
    home.model().selection._selectedService = gAutofixListed[0];
    home.model().connect._selectedProtocol = P::wireguard;
    engine->protocol = P::wireguard;
    return home;
  }
  // Up on WireGuard for the service, as the engine runs it.
  void tunnelUp(HomePageState& home, const std::string& id = "svc-a") {
    engine->tunnelStatus = TunnelStatus::connected;
    engine->activeService = id;
    engine->protocol = P::wireguard;
    home.setConnectState(ConnectState::connect);
  }
  // A failed start as the engine reports it.
  void startsFailWith(const std::string& message) {
    engine->statusAfterConnect.reset();
    engine->connectSetsActive = false;
    engine->connectResult = ConnectResult(ConnectResultReason::unknown, message);
    engine->lastResult = engine->connectResult;
  }
  // The answer of a finished task, none while it runs.
  template <class T>
  static std::optional<T> answerOf(const Task<T>& task) {
    if (!task.done()) return std::nullopt;
    return task.get();
  }
};

}  // namespace quelvo::testing
