#pragma once
// Home mounted under the root navigator with a scripted services read (answered at once, or held
// until the test answers it), for the hooks the page publishes.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../home/home_harness.h"
#include "pages/home/home_hooks.h"
#include "pages/home/home_tray.h"
#include "widgets/navigator.h"

namespace quelvo::testing {

struct ScriptedReads {
  ActiveServiceList listed;
  bool hold = false;
  std::vector<Completer<ServicesRead>> held;
  int calls = 0;
};
inline ScriptedReads& scriptedReads() {
  static ScriptedReads reads;
  return reads;
}
inline Task<ServicesRead> scriptedRead(AccountRequestScope, OwnerTest) {
  auto& reads = scriptedReads();
  ++reads.calls;
  if (reads.hold) {
    reads.held.emplace_back();
    return reads.held.back().future();
  }
  return readyTask(ServicesRead::data(reads.listed));
}

// A service with a place: its English country and city, and the Hebrew ones.
inline nlohmann::json placedService(const std::string& id, const std::string& country,
                                    const std::string& city, const nlohmann::json& extra = {}) {
  nlohmann::json j = serviceJson(
      id, {{"country_names", nlohmann::json::array({{{"lang", "en"}, {"name", country}},
                                                    {{"lang", "he"}, {"name", country + "-he"}}})},
           {"city_names", nlohmann::json::array({{{"lang", "en"}, {"name", city}},
                                                 {{"lang", "he"}, {"name", city + "-he"}}})}});
  if (extra.is_object()) {
    for (auto& [k, v] : extra.items()) j[k] = v;
  }
  return j;
}

// Hooks whose ring answers come from the test: `ring` answers the tap (false without it) and
// `guest` hears a guest's tap that the ring did not take.
struct ScriptedRingHooks : NopayHomeHooks {
  using NopayHomeHooks::NopayHomeHooks;
  static inline std::function<bool()> ring;
  static inline std::function<void()> guest;
  bool ringTapped() override { return ring ? ring() : false; }
  Task<void> guestRing() override {
    if (guest) guest();
    return readyTask();
  }
  static void use() {
    homeHooksSeams().nopayHooks.replace(
        [](NopayHomeCallbacks c, std::function<void*()> ctx, std::function<void()> rebuild) {
          return std::shared_ptr<NopayHomeHooks>(std::make_shared<ScriptedRingHooks>(
              std::move(c), std::move(ctx), std::move(rebuild)));
        });
  }
};

class HooksHarness : public HomeHarness {
 protected:
  HooksHarness() {
    scriptedReads() = {};
    HomeHooksSeams::resetForTest();
    ScriptedRingHooks::ring = nullptr;
    ScriptedRingHooks::guest = nullptr;
    homeSeams().performActiveServicesRead.replace(scriptedRead);
  }
  ~HooksHarness() override {
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    scriptedReads() = {};
    HomeHooksSeams::resetForTest();
  }

  Widget underNavigator() {
    return Navigator(
        {.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
         .root = true});
  }
  // Home with these services listed, the first one selected on WireGuard, the tunnel down.
  HomePageState& home(const std::vector<nlohmann::json>& services) {
    ActiveServiceList listed;
    for (const auto& s : services) listed.push_back(serviceOf(s));
    scriptedReads().listed = listed;
    tester.pumpWidget(underNavigator());
    EXPECT_TRUE(until([&] { return !state().model().services._servicesLoading; }));
    settle();
    auto& h = state();
    h.rebuild([&] {
      h.model().services._services = listed;
      h.model().selection._selectedService = listed.empty() ? nullptr : listed[0];
      h.model().connect._selectedProtocol = VPNProtocolType::wireguard;
    });
    settle();
    return h;
  }
  ActiveServicePtr listed(HomePageState& h, const std::string& id) {
    for (const auto& s : h.model().services._services) {
      if (s && s->id == id) return s;
    }
    return nullptr;
  }
  std::optional<std::string> selectedId(HomePageState& h) {
    const auto& s = h.model().selection._selectedService;
    return s ? std::optional<std::string>(s->id) : std::nullopt;
  }
  NavigatorState& navigator() { return tester.stateOf<NavigatorState>(byType<NavigatorWidget>()); }
  std::vector<std::string> routeNames() {
    std::vector<std::string> out;
    for (const auto& r : navigator().routes()) out.push_back(r->name());
    return out;
  }
  // Up on WireGuard for the service, as the engine runs it.
  void tunnelUp(HomePageState& h, const std::string& id) {
    engine->tunnelStatus = TunnelStatus::connected;
    engine->activeService = id;
    engine->protocol = VPNProtocolType::wireguard;
    h.rebuild([&] { h.setConnectState(ConnectState::connect); });
  }
};

}  // namespace quelvo::testing
