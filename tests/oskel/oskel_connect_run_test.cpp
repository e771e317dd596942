// The assistant's connect card run by the controller through the real engine over the fake
// daemon: the first connectable service, the service a numeric id names, the free tariff's saved
// session when nothing listed can connect, and a paid service the account lacks; the apply
// attempt is finished every time.
#include "features/oskel/oskel_controller.h"
#include "features/oskel/oskel_device_runs.h"
#include "features/oskel/oskel_seams.h"
#include "free_connection/free_connection_fixture.h"
#include "profiles/profile_fixtures.h"
#include "services/free_vpn/free_session_id.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

class OskelConnectRun : public FreeConnectionFixture {
 protected:
  OskelConnectRun() {
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    daemon->setProtocols({{"wireguard", "WireGuard"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX"}});
    EXPECT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
    // The engine's own free allocation, as the application installs it.
    FreeVpnConnection::install();
    OskelSeams::resetForTest();
    resetOskelControllerForTest();
    backend->on("POST", "/assistant/actions/{id}/result", [this](const fakes::FakeRequest& r) {
      std::lock_guard lock(mu);
      outcomes.push_back(r.json());
      return fakes::FakeResponse::success({{"schema", 1}});
    });
  }
  ~OskelConnectRun() override {
    MyVpnConnectNeighbours::resetForTest();
    OskelSeams::resetForTest();
    resetOskelControllerForTest();
  }
  // A service that lists no protocol (nothing to connect with) and one with a WireGuard profile.
  static json unconnectable(const std::string& id) {
    return serviceJson(id, {{"protocols", json::array()}});
  }
  static json wireGuard(const std::string& id) {
    json s = serviceJson(id);
    s["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
    return s;
  }
  // The card's run as the workspace starts it; answers whether it was recorded completed.
  bool runCard(json parameters) {
    OskelAction action;
    action.id = "act-1";
    action.kind = "app_vpn_connect";
    action.status = "pending";
    action.parameters = std::move(parameters);
    action.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
    const Task<bool> running = oskelController().actLocal(
        action, [action](std::function<bool()> guard) { return runOskelConnect(action, guard); },
        [] { return true; });
    EXPECT_TRUE(driveUntil([&] { return running.done(); }));
    EXPECT_TRUE(driveUntil([&] { return sent().size() == 1; })) << "one outcome is posted";
    return running.done() && running.get();
  }
  std::vector<json> sent() {
    std::lock_guard lock(mu);
    return outcomes;
  }

  std::mutex mu;
  std::vector<json> outcomes;
};

TEST_F(OskelConnectRun, WithoutAServiceIdTheFirstConnectableServiceConnects) {
  answerServices(json::array({unconnectable("1"), wireGuard("2"), wireGuard("3")}));
  EXPECT_TRUE(runCard(json::object()));
  const auto connects = daemon->requests("connect");
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].params["service"], "2");
  EXPECT_EQ(MyVPN::state().activeServiceId, std::optional<std::string>("2"));
  EXPECT_EQ(sent()[0], (json{{"status", "completed"}}));
  EXPECT_EQ(oskelController().localActions.at("act-1").status, "completed");
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
}

TEST_F(OskelConnectRun, NothingConnectableTakesTheFreeTariffsSavedSession) {
  serve();
  answerServices(json::array({unconnectable("1")}));
  EXPECT_TRUE(runCard(json::object()));
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "POST", "session").size(), 1u)
      << "the allocated session is connected without a second allocation";
  ASSERT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_EQ(daemon->requests("connect")[0].params["protocol"], "quelvo-kestrix");
  ASSERT_TRUE(MyVPN::state().activeServiceId);
  EXPECT_TRUE(isFreeSessionId(*MyVPN::state().activeServiceId)) << *MyVPN::state().activeServiceId;
  EXPECT_EQ(sent()[0], (json{{"status", "completed"}}));
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
}

TEST_F(OskelConnectRun, AFailedServicesReadStillTakesTheFreeSessionWhenNoIdIsWanted) {
  serve();
  backend->on("GET", "/services/active", fakes::FakeResponse::refusal(500, "down"));
  EXPECT_TRUE(runCard(json::object()));
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "POST", "session").size(), 1u);
  ASSERT_EQ(daemon->requests("connect").size(), 1u);
  ASSERT_TRUE(MyVPN::state().activeServiceId);
  EXPECT_TRUE(isFreeSessionId(*MyVPN::state().activeServiceId)) << *MyVPN::state().activeServiceId;
  EXPECT_EQ(sent()[0], (json{{"status", "completed"}}));
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
}

TEST_F(OskelConnectRun, ANumericServiceIdConnectsThatService) {
  answerServices(json::array({wireGuard("2"), wireGuard("1486")}));
  EXPECT_TRUE(runCard({{"service_id", 1486}}));
  const auto connects = daemon->requests("connect");
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].params["service"], "1486") << "not the first connectable service";
  EXPECT_EQ(sent()[0], (json{{"status", "completed"}}));
}

TEST_F(OskelConnectRun, APaidServiceTheAccountLacksFailsWithTheDefaultKey) {
  serve();
  answerServices(json::array({unconnectable("1"), wireGuard("2")}));
  // As text or as a number, the id names a service the account does not list.
  for (const json& id : {json("999"), json(999)}) {
    SCOPED_TRACE(id.dump());
    backend->clearRequests();
    {
      std::lock_guard lock(mu);
      outcomes.clear();
    }
    resetOskelControllerForTest();
    EXPECT_FALSE(runCard({{"service_id", id}}));
    EXPECT_TRUE(daemon->requests("connect").empty());
    EXPECT_TRUE(fakes::freeVpnBodies(*backend, "POST", "session").empty())
        << "a paid id is not swapped for the free session";
    EXPECT_EQ(oskelController().errorKey, std::optional<std::string>("oskel_vpn_action_failed"));
    EXPECT_EQ(sent()[0], (json{{"status", "failed"}, {"error_code", "oskel_vpn_action_failed"}}));
    EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
  }
}

TEST_F(OskelConnectRun, AConnectMadeElsewhereBeforeTheStopIsConfirmedFailsTheDisconnect) {
  answerServices(json::array({wireGuard("2"), wireGuard("3")}));
  ASSERT_TRUE(runCard(json::object()));
  ASSERT_EQ(MyVPN::state().activeServiceId, std::optional<std::string>("2"));

  // The connect elsewhere starts the moment the stop has ended, before the run confirms it.
  std::optional<Task<bool>> elsewhere;
  const Subscription stopEnded = MyVPN::connectionRevision().addListener([&] {
    if (!elsewhere)
      elsewhere = MyVPN::connectService(*serviceOf(wireGuard("3")), {.userInitiated = true});
  });
  auto stopping = runOskelDisconnect([] { return true; });
  EXPECT_TRUE(driveUntil([&] { return stopping.done() && elsewhere && elsewhere->done(); }));
  ASSERT_EQ(daemon->requests("disconnect").size(), 1u);
  EXPECT_FALSE(stopping.get()) << "the tunnel this stop left is not the one running now";
  EXPECT_TRUE(elsewhere->get());
}

}  // namespace
}  // namespace quelvo::testing
