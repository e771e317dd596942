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

// Runs the protocol switch and the connect against a fake backend that lists one active WireGuard
// service, then checks the result, the failure key and what the run leaves behind. The tests
// replace the seams for the selected service and for the switch, and the fake switch calls the
// hand-over callbacks in chosen numbers. Those fakes are lambdas without captures, so they count
// into one static record shared by the whole fixture. Most cases start the run directly; one also
// goes through a card in the mounted workspace, which has to end with the same key.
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
    // The record is static and outlives a test, so it has to be zeroed here or counts from an
    // earlier test would spoil the exact checks below.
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
  // Sets no expiresAt. The direct runs here work without one, while the card case adds its own.
  OskelAction switchTo(std::string protocol) {
    OskelAction a;
    a.id = "a-1";
    a.kind = "app_set_protocol";
    a.status = "pending";
    a.parameters = {{"protocol", std::move(protocol)}};
    return a;
  }
  // The run writes its failure key through the shared pointer, which starts out empty. The key is
  // read after the task has been driven to its end, so the pair shows the final state.
  std::pair<bool, std::optional<std::string>> run(const OskelAction& action) {
    auto key = std::make_shared<std::optional<std::string>>();
    const Task<bool> task = runOskelSetProtocol(
        action, [] { return true; }, key);
    EXPECT_TRUE(until([&] { return task.done(); }));
    // The done check comes first and short-circuits, so a task that never finished gives false
    // instead of being asked for a result it does not have.
    return {task.done() && task.get(), *key};
  }
};

TEST_F(OskelDeviceRunsTest, WhatCannotRunNamesItsReason) {
  struct Case {
    std::optional<std::string> selected;
    nlohmann::json parameters;
    std::string key;
  };
  // A service_id in the parameters is trimmed and wins over the selected service: " 7 " fails
  // although 1485 is selected, and " 1485 " gets past the service check although 7 is selected. A
  // blank "  " counts as absent and falls back to the selected 1485. The last row has a usable
  // service, so its key comes from the protocol alone.
  const std::vector<Case> cases{
      // The protocol is read before the service.
      {std::nullopt, {{"protocol", "carrier-pigeon"}}, "oskel_protocol_unavailable"},
      {std::nullopt, {{"protocol", "wireguard"}}, "oskel_service_unavailable"},
      {"7", {{"protocol", "wireguard"}}, "oskel_service_unavailable"},
      {"1485", {{"protocol", "wireguard"}, {"service_id", " 7 "}}, "oskel_service_unavailable"},
      {"1485", {{"protocol", "wireguard"}, {"service_id", "  "}}, "oskel_protocol_switch_failed"},
      {"7", {{"protocol", "wireguard"}, {"service_id", " 1485 "}}, "oskel_protocol_switch_failed"},
      {"1485", {{"protocol", "quelvo"}}, "oskel_protocol_unavailable"},
  };
  for (const Case& c : cases) {
    // Captures a copy of the case, so the seam does not depend on the loop's vector staying alive.
    oskelSeams().selectedServiceId.replace([c] { return c.selected; });
    OskelAction action = switchTo("wireguard");
    action.parameters = c.parameters;
    EXPECT_EQ(run(action), std::make_pair(false, std::optional<std::string>(c.key)))
        << c.parameters.dump();
  }
  EXPECT_EQ(oskelSwitchRecord().calls, 0);
}

// A switch that hands over fewer or more than one of each never reaches the status reads.
TEST_F(OskelDeviceRunsTest, ConfirmationNeedsExactlyOneOfEachHandOver) {
  struct Case {
    int owns;
    int cancels;
  };
  // Static, so the switch lambda can read the current row without capturing it.
  static Case current;
  for (const Case c : {Case{1, 0}, Case{0, 1}, Case{2, 1}}) {
    current = c;
    // Reset for each row, because the cancellation count is checked per row and would otherwise
    // add up.
    oskelSwitchRecord() = {};
    oskelSeams().selectedServiceId.replace([] { return std::optional<std::string>("1485"); });
    oskelSeams().switchProtocol.replace(
        [](ActiveService, VPNProtocolType, OskelProtocolSwitchArgs args) {
          ++oskelSwitchRecord().calls;
          for (int i = 0; i < current.cancels; ++i)
            args.onPendingCancellationCaptured([] { ++oskelSwitchRecord().cancellations; });
          for (int i = 0; i < current.owns; ++i) args.onOwnershipCaptured([] { return true; });
          // The switch itself reports success in all three rows, so the failure can only come from
          // the number of hand-overs.
          return readyTask(true);
        });
    const MonoTime before = scheduler().now();
    EXPECT_EQ(run(switchTo("wireguard")),
              std::make_pair(false, std::optional<std::string>("oskel_protocol_switch_failed")));
    EXPECT_EQ(scheduler().now(), before) << c.owns << c.cancels;  // no read, no pause
    // A captured cancellation runs once when the switch fails: {1, 0} captured none and gives 0,
    // while {0, 1} and {2, 1} give 1.
    EXPECT_EQ(oskelSwitchRecord().cancellations, c.cancels > 0 ? 1 : 0);
  }
}

TEST_F(OskelDeviceRunsTest, ACancellationThatThrowsFailsTheSwitch) {
  oskelSeams().selectedServiceId.replace([] { return std::optional<std::string>("1485"); });
  oskelSeams().switchProtocol.replace(
      [](ActiveService, VPNProtocolType, OskelProtocolSwitchArgs args) {
        // The exception has to end as the ordinary failure pair and must not escape from the run.
        args.onPendingCancellationCaptured([] { throw std::runtime_error("gone"); });
        return readyTask(false);
      });
  EXPECT_EQ(run(switchTo("wireguard")),
            std::make_pair(false, std::optional<std::string>("oskel_protocol_switch_failed")));
}

// After the run ended, the switch's origin is no longer current and late hand-overs are ignored.
TEST_F(OskelDeviceRunsTest, TheOriginEndsWithTheRun) {
  oskelSeams().selectedServiceId.replace([] { return std::optional<std::string>("1485"); });
  // Static, so the callbacks can be tried after the switch and the run have both returned.
  static OskelProtocolSwitchArgs kept;
  oskelSeams().switchProtocol.replace(
      [](ActiveService, VPNProtocolType, OskelProtocolSwitchArgs args) {
        EXPECT_TRUE(args.originIsCurrent());
        kept = args;
        return readyTask(false);
      });
  run(switchTo("wireguard"));
  // Shows that the switch was reached. Calling an empty std::function on the next line would
  // throw.
  ASSERT_TRUE(kept.originIsCurrent);
  EXPECT_FALSE(kept.originIsCurrent());
  kept.onPendingCancellationCaptured([] { ++oskelSwitchRecord().cancellations; });
  EXPECT_EQ(oskelSwitchRecord().cancellations, 0);
  // Drops the callbacks now, since the static would keep them beyond this test.
  kept = {};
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
  // An action stops being pending at expiresAt, so the card needs a time ahead of the scheduler's
  // wall clock, not the machine's.
  card.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
  state()._action(card);
  // The replaced switch is still in place, so the card meets the same double hand-over as the
  // direct run above.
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
  // Service 999 is missing from the single answer, and the run gives up after that one read.
  EXPECT_EQ(backend->requests("GET", "/services/active").size(), 1u);
  // A lease still held here would mean that the failed attempt had not been finished.
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
}

}  // namespace
}  // namespace quelvo::testing
