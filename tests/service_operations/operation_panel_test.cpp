// The running-operation panel of the server settings page: when it shows, what it says, the move
// to the ready sibling region and the page's own restart status standing in for it.
#include "widgets/service_operation/operation_panel.h"

#include <gtest/gtest.h>

#include "localization/translations.h"
#include "server_settings/server_settings_fixture.h"
#include "widgets/service_operation/operation_widgets.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using std::chrono::minutes;
using std::chrono::seconds;

// The placeholder lets one handler answer for any service id, while the switch path below is tied
// to service 7, the id used by the helpers.
constexpr const char* kRestartPath = "/services/{id}/restart";
constexpr const char* kSwitchPath = "/v1/services/7/switch-queued-region";

class OperationPanelTest : public ServerSettingsTest {
 protected:
  // Quiet defaults: the restart status is idle, so the page has no status of its own, and the
  // service list is empty. A test that needs something else registers the same path again.
  OperationPanelTest() {
    backend->on("GET", kRestartPath, FakeResponse::success({{"state", "idle"}}));
    backend->on("GET", "/services/active",
                FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}));
  }
  // The start is taken from the scheduler's wall clock, so the age is right at whatever moment the
  // fixture's clock stands.
  ActiveServicePtr restarting(seconds ago) {
    const WallTime since = scheduler().wallNow() - ago;
    return serverService("7", [since](ActiveServiceFields& f) {
      f.operation = ServiceOperation{.kind = ServiceOperationKind::restart, .since = since};
    });
  }
  // Three minutes into a setup, with no estimate set; the flag decides whether the sibling region
  // can be offered.
  ActiveServicePtr queued(bool siblingReady) {
    const WallTime now = scheduler().wallNow();
    return serverService("7", [now, siblingReady](ActiveServiceFields& f) {
      ServiceProvisioning p;
      p.startedAt = now - minutes(3);
      p.receivedAt = now;
      p.siblingReadyAvailable = siblingReady;
      f.provisioning = p;
    });
  }
};

TEST_F(OperationPanelTest, ARunningRestartShowsItsTitleTimingAndNote) {
  const ActiveServicePtr service = restarting(seconds(30));
  openPage(service);
  ASSERT_TRUE(shows("operation-panel"));
  EXPECT_EQ(textOf("operation-panel-title"), tr("op_title_restart") + "…");
  // The expected text is built from the same helpers as the panel's, so this checks how the two
  // parts are joined and not their wording. Both optionals must hold a value here, as the restart
  // has a start time.
  EXPECT_EQ(textOf("operation-panel-timing"),
            *timingLine(*vpnActivityOf(*service)) + " · " +
                trArgs("op_started_at", {operationLocalClock(*service->operation->since)}));
  EXPECT_TRUE(tester.exists(byText(tr("op_updates_itself"))));
  // A restart has no sibling region to move to, and 30 s is too early for the support button.
  EXPECT_FALSE(shows("operation-panel-switch-sibling"));
  EXPECT_FALSE(shows("operation-panel-support"));
  EXPECT_LE(tester.sizeOf(Key("operation-panel")).width, 420);
}

TEST_F(OperationPanelTest, ThePagesOwnRestartStatusStandsInForThePanel) {
  // Registering the path again takes the place of the idle answer from the constructor. It has to
  // happen before the page opens and asks for the status.
  backend->on("GET", kRestartPath,
              FakeResponse::success({{"state", "in_progress"}, {"elapsed_seconds", 30}}));
  openPage(restarting(seconds(30)));
  // The status arrives with the backend's answer, so it is waited for; only then does the missing
  // panel mean that it gave way.
  ASSERT_TRUE(until([&] { return shows("restart-vpn-status"); }));
  EXPECT_FALSE(shows("operation-panel"));
}

TEST_F(OperationPanelTest, NothingBusyOrNotManageableShowsNoPanel) {
  openPage(serverService("7"));
  EXPECT_FALSE(shows("operation-panel"));
  const WallTime since = scheduler().wallNow();
  // The guest's service is busy and both flags are off, so the access alone hides the panel.
  EXPECT_FALSE(showOperationPanelFor(*serverService("8",
                                                    [since](ActiveServiceFields& f) {
                                                      f.access = "guest";
                                                      f.operation = ServiceOperation{
                                                          .kind = ServiceOperationKind::restart,
                                                          .since = since};
                                                    }),
                                     false, false));
  // The two flags differ in effect: the first hides the panel of a running restart, the second
  // does not.
  EXPECT_TRUE(showOperationPanelFor(*restarting(seconds(1)), false, true));
  EXPECT_FALSE(showOperationPanelFor(*restarting(seconds(1)), true, false));
}

TEST_F(OperationPanelTest, TheSiblingSwitchClosesThePageWithLocationChanged) {
  backend->on("POST", kSwitchPath, FakeResponse::success());
  openPage(queued(true));
  ASSERT_TRUE(shows("operation-panel-switch-sibling"));
  EXPECT_TRUE(tester.exists(byLabel(tr("op_switch_sibling_region"))));
  tester.tap(Key("operation-panel-switch-sibling"));
  // The page closes only once the request has been answered, so the test waits for the page's
  // result and not for the tap.
  ASSERT_TRUE(until([&] { return pageResult.done(); }));
  // The cast needs a std::string in the result; a result of another type would throw and fail the
  // test.
  EXPECT_EQ(std::any_cast<std::string>(pageResult.get()), "location_changed");
  EXPECT_EQ(backend->requests("POST", kSwitchPath).size(), 1u);
}

TEST_F(OperationPanelTest, ARefusedSwitchLeavesThePanelAsItWas) {
  backend->on("POST", kSwitchPath, FakeResponse::json(409, {{"message", "Not ready yet"}}));
  openPage(queued(true));
  tester.tap(Key("operation-panel-switch-sibling"));
  // The request is counted when it is sent, before the refusal is back. The button being enabled
  // again marks the end of the attempt, and without that the checks below could run too soon.
  ASSERT_TRUE(until([&] {
    return backend->requests("POST", kSwitchPath).size() == 1 &&
           tester.isEnabled(Key("operation-panel-switch-sibling"));
  }));
  EXPECT_FALSE(pageResult.done());
  EXPECT_TRUE(shows("operation-panel-switch-sibling"));
  // The server's words are not put on the page; the panel just stays.
  EXPECT_FALSE(tester.exists(byText("Not ready yet")));
  // A second tap must send a second request, which shows that a refusal does not leave the switch
  // locked.
  tester.tap(Key("operation-panel-switch-sibling"));
  ASSERT_TRUE(until([&] { return backend->requests("POST", kSwitchPath).size() == 2; }));
}

}  // namespace
}  // namespace quelvo::testing
