#pragma once
// A fresh controller over the fake daemon: fake time, in-memory preferences, a signed-out backend
// client, and the controller's neighbours recorded instead of reached.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon/daemon_fixture.h"
#include "foundation/log.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "support/app_quiet.h"
#include "support/daemon_calls.h"

namespace quelvo::testing_support {

struct DisconnectEvent {
  std::string protocol;
  std::optional<std::string> serviceId;
  DisconnectSource source;
  bool split;
};

class TunnelFixture : public DaemonFixture {
 protected:
  TunnelFixture() {
    MyAPI::resetForTest();
    MyVPN::resetForTest();
    VpnDesiredState::resetForTest();
    VpnConnectionHistory::resetForTest();
    neighbours->recordConnected = [this](std::string id) {
      recorded.push_back(id);
      return readyTask();
    };
    neighbours->pushPermissionOnVpnConnected = [this](bool fresh) { pushFresh.push_back(fresh); };
    neighbours->disconnected = [this](std::string protocol, std::optional<std::string> id,
                                      DisconnectSource source, bool split) {
      events.push_back({protocol, id, source, split});
      return readyTask();
    };
    neighbours->forgetDesiredState = [this](std::string reason) {
      forgotten.push_back(reason);
      return readyTask(true);
    };
    quiet = std::make_unique<testing::AppQuiet>();
    quiet->alsoWaitFor([this] { return daemonCalls.busy(*daemon); });
  }
  ~TunnelFixture() override {
    quiet.reset();
    MyVPN::resetForTest();
    MyAPI::resetForTest();
    VpnDesiredState::resetForTest();
    VpnConnectionHistory::resetForTest();
  }

  MyVpnState& vpn() { return MyVPN::state(); }

  // Real I/O and the timers due now until no request or daemon call is on its way, for a check
  // that nothing more happens.
  void drain() { ASSERT_TRUE(quiet->wait(clock)) << "the app did not come to rest"; }

  // Alternates real I/O with steps of fake time until the task ends. Time moves only once no
  // request or daemon call is on its way, so a slow answer never meets a limit it beat.
  template <class T>
  T drive(const Task<T>& task, std::chrono::milliseconds step = std::chrono::milliseconds(300),
          std::chrono::seconds limit = std::chrono::seconds(90)) {
    std::chrono::milliseconds passed{0};
    while (!task.done() && passed < limit) {
      int quietTurns = 0;
      const bool rested = runMainLoopUntil([&] {
        clock.runUntilIdle();
        if (task.done()) return true;
        quietTurns = quiet->quiet(clock) ? quietTurns + 1 : 0;
        return quietTurns >= 2;
      });
      if (!rested) ADD_FAILURE() << "the app did not come to rest";
      if (task.done() || !rested) break;
      clock.advance(step);
      passed += step;
    }
    EXPECT_TRUE(task.done()) << "the task did not finish within " << limit.count() << " s";
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }

  void offerPremium() {
    daemon->setProtocols({{"wireguard", "WireGuard"},
                          {"quelvo", "QuelvoVPN"},
                          {"quelvo-kestrix", "QuelvoVPN KESTRIX", true}});
    ASSERT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  }

  std::optional<std::string> pref(const char* key) {
    Prefs* prefs = await(Prefs::instance());
    return prefs->getString(key);
  }
  void setPref(const char* key, const std::string& value) {
    Prefs* prefs = await(Prefs::instance());
    EXPECT_TRUE(await(prefs->setString(key, value)));
  }

  bool traced(const std::string& line) const {
    for (const auto& l : log.lines()) {
      if (l.find(line) != std::string::npos) return true;
    }
    return false;
  }

  ScopedMyVpnNeighbours neighbours;
  LogCapture log;
  std::vector<std::string> recorded;
  std::vector<bool> pushFresh;
  std::vector<DisconnectEvent> events;
  std::vector<std::string> forgotten;
  testing::DaemonCallCount daemonCalls;
  std::unique_ptr<testing::AppQuiet> quiet;
};

}  // namespace quelvo::testing_support
