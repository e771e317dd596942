#pragma once
// Split routing against the fakes: fake time, fresh preferences and MyAPI, every telemetry switch
// on (events are read back from the fake backend's "/events"), a fake daemon the engine talks to,
// the Linux application-route path and the missing-exits watch forced on (migration tests turn
// the route path off), and the split exit watches fresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_daemon.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/engine_hooks.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/split_routing/app_route_preset_store.h"
#include "services/split_routing/split_exit_dismissals.h"
#include "services/split_routing/split_exit_notice.h"
#include "services/split_routing/split_missing_exits.h"
#include "support/daemon_calls.h"
#include "telemetry/telemetry_fixture.h"

namespace quelvo::testing {

class SplitTest : public TelemetryTest {
 protected:
  void SetUp() override {
    TelemetryTest::SetUp();
    daemon = fakes::FakeDaemon::started();
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
    daemonCalls = std::make_unique<DaemonCallCount>();
    quiet->alsoWaitFor(
        [this] { return daemon ? daemonCalls->busy(*daemon) : daemonCalls->open() > 0; });
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    resetSplitExits();
  }
  void TearDown() override {
    resetSplitExits();
    daemon.reset();
    daemonCalls.reset();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    TelemetryTest::TearDown();
    Prefs::resetForTest();
  }

  Prefs& prefs() {
    auto opened = Prefs::instance();
    await(opened);
    return *opened.get();
  }
  template <class T>
  T result(const Task<T>& task) {
    await(task);
    return task.get();
  }
  // Every event delivered so far under `name`.
  std::vector<nlohmann::json> eventsNamed(const std::string& name) {
    clock.advance(std::chrono::seconds(3));
    // Delivers the journal to the end, so the answer does not hang on how fast the loop runs.
    await(TrialOfferAnalytics::flushNow(std::chrono::hours(1)));
    std::vector<nlohmann::json> out;
    for (const auto& e : receivedEvents()) {
      if (e.value("name", "") == name) out.push_back(e);
    }
    return out;
  }

  static void resetSplitExits() {
    SplitMissingExitsWatch::resetForTest();
    SplitExitDismissals::resetForTest();
    SplitExitNotice::resetForTest();
  }

  TestModeSwitch::Force linuxRoutes{splitLinuxAppRoutes, true};
  TestModeSwitch::Force missingExitsWatch{SplitMissingExitsWatch::enabled, true};
  ScopedEngineHooks hooks;
  std::unique_ptr<fakes::FakeDaemon> daemon;
  std::unique_ptr<DaemonCallCount> daemonCalls;

 private:
  std::optional<std::string> savedSocket_;
};

}  // namespace quelvo::testing
