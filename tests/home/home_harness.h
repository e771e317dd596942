#pragma once
// The home page mounted headless on fake time, against the fake backend through the real
// wrappers, with a scripted tunnel controller and fresh engine stores.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fake_home_engine.h"
#include "pages/home/add_server_flow.h"
#include "pages/home/autofix_seams.h"
#include "pages/home/home_hook_slots.h"
#include "pages/home/home_hooks.h"
#include "pages/home/home_page.h"
#include "pages/home/home_page_state.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/ring_fit_loop.h"
#include "services/home_card_dismissals.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/engine_files.h"
#include "services/my_vpn/stores/new_service_watch.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/prefs/prefs.h"
#include "services/purchased_service_intent.h"
#include "services/tray/desktop_tray.h"
#include "session/session_harness.h"
#include "testing/widget_tester.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {

// A service record as the backend writes it; `extra` members are merged in.
inline nlohmann::json serviceJson(const std::string& id,
                                  const nlohmann::json& extra = nlohmann::json::object()) {
  nlohmann::json j = {{"id", id},
                      {"service_tier", "personal"},
                      {"vpn_tier", "personal"},
                      {"split_tunneling", false},
                      {"location", ""},
                      {"configuration_version", "v1"},
                      {"protocols",
                       {{{"id", "wireguard"},
                         {"name", "WireGuard"},
                         {"artefacts", {{"peer1_conf", "W0ludGVyZmFjZV0="}}}}}}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}
inline ActiveServicePtr serviceOf(const nlohmann::json& j) {
  return std::make_shared<const ActiveService>(
      ActiveService::fromJson(RecordJson::parse(j.dump())));
}
inline std::vector<std::string> idsOf(const ActiveServiceList& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s ? s->id : "");
  return out;
}

// Home's traffic probe answered by the fake backend's health route, so no test probes the
// public internet.
inline Task<bool> homeHarnessTrafficProbe() {
  auto checking = MyAPI::healthCheck();
  const auto answer = co_await checking;
  co_return answer.isSuccess();
}

class HomeHarness : public SessionTest {
 protected:
  HomeHarness() : tester(&clock) {
    resetStores();
    setEngineSupportDirForTest([path = dir.str()] { return std::optional<std::string>(path); });
    signIn(token("acc-1", "s1"), "refresh-1");
    backend->on("POST", "/refresh-token",
                fakes::FakeResponse::success({{"access_token", token("acc-1", "s2")}}));
  }
  ~HomeHarness() override {
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    resetStores();
    setEngineSupportDirForTest({});
  }
  static void resetStores() {
    Prefs::resetForTest();
    HomeSeams::resetForTest();
    homeSeams().trafficProbe.replace(homeHarnessTrafficProbe);
    // The fixer's page stands in for the diagnostics one, so the fixer's entries show.
    PageRegistry::resetForTest();
    pages().add<AutofixPageArgs>(kAutofixPageRoute,
                                 [](const AutofixPageArgs&) { return Widget(SizedBox(1, 1)); });
    AddServerSeams::resetForTest();
    HomeHookSlots::resetForTest();
    HomeHooksSeams::resetForTest();
    HomeCardDismissals::resetForTest();
    ActiveServicesCacheService::resetForTest();
    VpnConnectionHistory::resetForTest();
    NewServiceWatch::resetForTest();
    VpnDesiredState::resetForTest();
    PurchasedServiceIntent::resetForTest();
    DesktopTray::resetForTest();
  }

  // Home under a snack-bar host, as the application shows it.
  Widget page() { return SnackBarHost(MakeHomePage({.engine = engine})); }
  // The notice home shows now, if any.
  std::optional<SnackBarOptions> notice() {
    auto& host = tester.stateOf<SnackBarHostState>(byType<SnackBarHostWidget>());
    if (!host.showing()) return std::nullopt;
    return host.currentOptions();
  }
  HomePageState& mount() {
    tester.pumpWidget(page());
    settle();
    return state();
  }
  HomePageState& state() { return tester.stateOf<HomePageState>(byType<HomePage>()); }
  void unmount() {
    tester.pumpWidget(SizedBox(0, 0));
    settle();
  }
  void settle() {
    clock.runUntilIdle();
    tester.pump();
  }
  // Real I/O and fake time standing still until done holds.
  bool until(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      tester.pump();
      return done();
    });
  }
  // Frames until the ring fit and every finite animation are done (nothing for five frames);
  // false when they still run after maxFrames.
  bool settleFit(int maxFrames = 80) {
    int quiet = 0, last = RingFitLoop::fitsRun();
    for (int frames = 1; frames <= maxFrames; ++frames) {
      tester.pump(RootView::kFrameInterval);
      clock.runUntilIdle();
      const int now = RingFitLoop::fitsRun();
      quiet = now == last && !tester.view().hasFiniteTickers() ? quiet + 1 : 0;
      last = now;
      if (quiet >= 5) return true;
    }
    return false;
  }
  // Real I/O until nothing is on its way, where a test checks that nothing more happens.
  void drain() { ASSERT_TRUE(quiet->wait(clock)) << "home did not come to rest"; }
  // Moves fake time by d in poll ticks, letting answers arrive in between.
  void advance(Duration d) {
    tester.pump(d);
    clock.runUntilIdle();
  }
  // Real I/O (the fake daemon's socket) alternating with 100 ms steps of fake time until done
  // holds or limit has passed.
  bool driveUntil(const std::function<bool()>& done, Duration limit = std::chrono::seconds(60)) {
    for (Duration passed{0}; passed < limit; passed += std::chrono::milliseconds(100)) {
      runMainLoopUntil(
          [&] {
            clock.runUntilIdle();
            return done();
          },
          std::chrono::milliseconds(10));
      if (done()) return true;
      advance(std::chrono::milliseconds(100));
    }
    return done();
  }
  void answerServices(const nlohmann::json& services, bool partial = false) {
    nlohmann::json body = {{"status", "success"}, {"data", services}};
    if (partial) body["summary_partial"] = true;
    backend->on("GET", "/services/active", fakes::FakeResponse::json(200, body));
  }
  size_t activeReads() { return backend->requests("GET", "/services/active").size(); }

  std::shared_ptr<FakeHomeEngine> engine = std::make_shared<FakeHomeEngine>();
  WidgetTester tester;
};

}  // namespace quelvo::testing
