// The assistant's device runs on the fake backend's services: the protocol switch's reasons not
// to run, a switch that hands its ownership over twice (failed as a switch, its cancellation
// run), and a connect to a paid service the account lacks (failed, no free session, the attempt
// finished).
#include "features/oskel/oskel_device_runs.h"

#include "foundation/scheduler.h"
#include "oskel/oskel_workspace_fixture.h"
#include "profiles/profile_fixtures.h"

namespace quelvo::testing {
namespace {

struct OskelSwitchRecord {
  int cancellations = 0;
  int calls = 0;
};
OskelSwitchRecord& oskelSwitchRecord() {
  static OskelSwitchRecord record;
  return record;
}

class OskelDeviceRunsTest : public OskelWorkspaceTest {
 protected:
  void SetUp() override {
    OskelWorkspaceTest::SetUp();
    oskelSwitchRecord() = {};
    const ActiveService service = testing::service(
        {testing::record("wireguard", {{"peer_conf", testing::b64(testing::wireGuardProfile())}})});
    backend->on(
        "GET", "/services/active",
        fakes::FakeResponse::json(
            200,
            {{"status", "success"},
             {"data", nlohmann::json::array({nlohmann::json::parse(service.toJson().dump())})}}));
  }
  OskelAction switchTo(std::string protocol) {
    OskelAction a;
    a.id = "a-1";
    a.kind = "app_set_protocol";
    a.status = "pending";
    a.parameters = {{"protocol", std::move(protocol)}};
    return a;
  }
  std::pair<bool, std::optional<std::string>> run(const OskelAction& action) {
    auto key = std::make_shared<std::optional<std::string>>();
    const Task<bool> task = runOskelSetProtocol(
        action, [] { return true; }, key);
    EXPECT_TRUE(until([&] { return task.done(); }));
    return {task.done() && task.get(), *key};
  }
};

TEST_F(OskelDeviceRunsTest, WhatCannotRunNamesItsReason) {
  EXPECT_EQ(run(switchTo("wireguard")),
            std::make_pair(false, std::optional<std::string>("oskel_service_unavailable")));
  MyVPN::state().activeServiceId = "7";
  EXPECT_EQ(run(switchTo("wireguard")),
            std::make_pair(false, std::optional<std::string>("oskel_service_unavailable")));
  MyVPN::state().activeServiceId = "1485";
  EXPECT_EQ(run(switchTo("quelvo")),
            std::make_pair(false, std::optional<std::string>("oskel_protocol_unavailable")));
  EXPECT_EQ(oskelSwitchRecord().calls, 0);
}

TEST_F(OskelDeviceRunsTest, OwnershipHandedOverTwiceFailsAndTheCancellationRuns) {
  oskelSeams().selectedServiceId.replace([] { return std::optional<std::string>("1485"); });
  oskelSeams().switchProtocol.replace(
      [](ActiveService, VPNProtocolType, OskelProtocolSwitchArgs args) {
        ++oskelSwitchRecord().calls;
        args.onPendingCancellationCaptured([] { ++oskelSwitchRecord().cancellations; });
        args.onOwnershipCaptured([] { return true; });
        args.onOwnershipCaptured([] { return true; });
        return readyTask(true);
      });
  EXPECT_FALSE(run(switchTo("wireguard")).first);
  EXPECT_EQ(oskelSwitchRecord().calls, 1);
  EXPECT_EQ(oskelSwitchRecord().cancellations, 1);

  // From the card, such a switch fails as a switch, not with the connect's default key.
  mount();
  OskelAction card = switchTo("wireguard");
  card.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
  state()._action(card);
  ASSERT_TRUE(settleUntil([&] { return oskel().actionView(card).status == "failed"; }));
  EXPECT_EQ(oskel().errorKey, std::optional<std::string>("oskel_protocol_switch_failed"));
}

TEST_F(OskelDeviceRunsTest, AConnectToAServiceTheAccountLacksFailsAndFinishesItsAttempt) {
  OskelAction connect;
  connect.id = "a-2";
  connect.kind = "app_vpn_connect";
  connect.status = "pending";
  connect.parameters = {{"service_id", "999"}};
  const Task<bool> task = runOskelConnect(connect, [] { return true; });
  ASSERT_TRUE(until([&] { return task.done(); }));
  EXPECT_FALSE(task.get());
  EXPECT_EQ(backend->requests("GET", "/services/active").size(), 1u);
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
}

}  // namespace
}  // namespace quelvo::testing
