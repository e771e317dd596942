/*
 * Replaces what the server settings page does outside itself with functions that write into one
 * shared log, ops, so a test can check which steps ran and in what order. The fixture clears the
 * log, resets the seams and installs the replacements before a page opens, then undoes the hook
 * and the active service at the end. Tests open the page through openWith and read its answer from
 * pageResult. Reported notices are reduced to reason, severity and service id.
 */
#pragma once
// The server settings page with its operation seams counted: the reconnect after a redeploy (with
// its apply attempt), the disconnect before a deletion, leaving a share, and a stand-in for the
// change-location page. Notices are collected as they are reported.
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "pages/change_location/change_location_page.h"
#include "pages/settings/server_operation_seams.h"
#include "server_settings/server_settings_fixture.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"
#include "utils/page_registry.h"
#include "widgets/ui_events.h"

namespace quelvo::testing {

struct OpsLog {
  int reconnects = 0;
  ApplyAttemptPtr reconnectAttempt;
  // A value of -1 means that no call has come yet.
  int64_t reconnectRevision = -1;
  bool reconnectThrows = false;
  int disconnects = 0;
  int64_t epochAtDisconnect = -1;
  std::vector<int64_t> leftShares;
  std::optional<ChangeLocationArgs> changeLocation;
  BuildContext* changeLocationContext = nullptr;
};
inline OpsLog ops;

// The call is counted before it may throw, so a test can wait for the count in both cases. The
// exception reaches whoever awaits the task.
inline Task<bool> redeployReconnect(std::string, ApplyAttemptPtr attempt, int64_t revision) {
  ++ops.reconnects;
  ops.reconnectAttempt = attempt;
  ops.reconnectRevision = revision;
  if (ops.reconnectThrows) throw std::runtime_error("reconnect broke");
  co_return true;
}
inline Task<bool> countDisconnect() {
  ++ops.disconnects;
  // Keeps the generation at the moment of the call, which lets a test prove that the disconnect
  // came before the refresh.
  ops.epochAtDisconnect = ActiveServicesCacheService::configurationGeneration();
  co_return true;
}
inline Task<DataOrFailure<Nothing>> leaveShare(int64_t shareId) {
  ops.leftShares.push_back(shareId);
  co_return DataOrFailure<Nothing>::data();
}

class OpsTest : public ServerSettingsTest {
 protected:
  OpsTest() {
    ops = OpsLog{};
    ServerOperationSeams::resetForTest();
    auto& s = serverOperationSeams();
    s.reconnectAfterRedeploy.replace(redeployReconnect);
    s.disconnect.replace(countDisconnect);
    s.leaveShare.replace(leaveShare);
    pages().add<ChangeLocationArgs>(kChangeLocationPageRoute, [](const ChangeLocationArgs& args) {
      ops.changeLocation = args;
      return Builder([](BuildContext& c) {
        ops.changeLocationContext = &c;
        return Widget(SizedBox({.key = Key("stub-change-location"), .width = 10, .height = 10}));
      });
    });
    ui_events::setHookForTest([this](const std::string& name, const nlohmann::ordered_json& p) {
      if (name != "ui_notice_shown") return;
      // A missing service id is stored as null, so notices can be compared whole.
      notices.push_back({{"reason", p.value("reason", "")},
                         {"severity", p.value("severity", "")},
                         {"service_id", p.contains("service_id") ? nlohmann::json(p["service_id"])
                                                                 : nlohmann::json()}});
    });
  }
  ~OpsTest() override {
    // The hook captures this fixture and must be gone before the fixture is.
    ui_events::setHookForTest({});
    MyVPN::state().activeServiceId.reset();
    ops = OpsLog{};
  }
  void openWith(ServerSettingsPageArgs args) {
    pageResult = MyNavigator::pushToRightRaw(*home, kServerSettingsPageRoute,
                                             make<ServerSettingsPage>(std::move(args)));
    settle();
    ASSERT_TRUE(settleLoads());
  }
  std::vector<nlohmann::json> notices;
};

}  // namespace quelvo::testing
