// The assistant's protocol switch and a push selection with the real tunnel controller over the
// fake daemon.
#include <gtest/gtest.h>

#include "hooks_harness.h"
#include "profiles/profile_fixtures.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Runs home with the real tunnel controller against a fake daemon and calls the hooks that the
// assistant and a push use. connected() brings the first service up on WireGuard by pressing the
// connect button; a test then calls a hook, drives the loop until its answer is done and reads the
// daemon's recorded requests. The controller and the daemon's protocol list are process-wide, so
// the destructor takes the tunnel down and empties the list.
class AssistantDaemonTest : public HomeHarness {
 protected:
  AssistantDaemonTest() {
    MyVPN::resetForTest();
    scriptedReads() = {};
    homeSeams().performActiveServicesRead.replace(scriptedRead);
  }
  ~AssistantDaemonTest() override {
    // The controller is process-wide: leave no tunnel up for the next test.
    if (tester.findAll(byType<HomePage>()).size() == 1 &&
        state().model().connect.connectState == ConnectState::connect) {
      spawn(state()._pressConnectButton(), "stop");
      driveUntil([&] { return state().model().connect.connectState == ConnectState::disconnect; });
    }
    // The page goes first, then the work it left on the clock runs out, and only then are the
    // reads and protocols cleared.
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    scriptedReads() = {};
    daemon->setProtocols({});
    await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
    MyVPN::resetForTest();
  }

  // Adds a second protocol, so that there is one to switch to, and gives the first a full profile
  // that the controller can use.
  static json withProfiles(const std::string& id) {
    const std::string link =
        "vless://6f1c3a52-8e0b-4d7e-9a51-000000000001@203.0.113.9:443?encryption=none&security=tls"
        "&sni=www.example.com&type=tcp#Test";
    json svc = serviceJson(id);
    svc["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
    svc["protocols"].push_back({{"id", "vless"},
                                {"name", "VLESS"},
                                {"client_protocol", "vless"},
                                {"artefacts", {{"client_url_txt", b64(link)}}}});
    return svc;
  }
  // Home up on WireGuard for svc-a.
  HomePageState& connected() {
    daemon->setProtocols({{"wireguard", "WireGuard"}, {"vless", "VLESS"}});
    // Refreshed before home is built, so both protocols are already known when it connects.
    EXPECT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
    scriptedReads().listed = {serviceOf(withProfiles("svc-a")), serviceOf(withProfiles("svc-b"))};
    tester.pumpWidget(MakeHomePage({}));
    settle();
    auto& home = state();
    EXPECT_TRUE(until([&] { return !home.model().services._servicesLoading; }));
    home.model().selection._selectedService = home.model().services._services[0];
    home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
    spawn(home._pressConnectButton(), "tap");
    EXPECT_TRUE(
        driveUntil([&] { return home.model().connect.connectState == ConnectState::connect; }));
    return home;
  }
};

TEST_F(AssistantDaemonTest, TheAssistantSwitchesTheLiveTunnelAndAnswersTrue) {
  auto& home = connected();
  bool owned = false;
  std::function<bool()> ownership;
  const auto answer = HomeHookSlots::instance().oskelSwitchProtocolHook.fn(
      *home.model().services._services[0], VPNProtocolType::vless,
      {.onOwnershipCaptured = [&](std::function<bool()> test) { ownership = std::move(test); }});
  ASSERT_TRUE(driveUntil([&] { return answer.done(); }));
  EXPECT_TRUE(answer.get());
  // The ownership test is asked after the switch has ended. If it was never handed over, owned
  // stays false and the check fails.
  if (ownership) owned = ownership();
  EXPECT_TRUE(owned);
  const auto stops = daemon->requests("disconnect");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].params.value("source", ""), "switch");
  const auto connects = daemon->requests("connect");
  // The first connect came from connected(), so the switch's own is at index 1, after a single
  // disconnect marked as a switch.
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[1].params.value("protocol", ""), "vless");
  EXPECT_EQ(home.model().connect.connectState, ConnectState::connect);
}

TEST_F(AssistantDaemonTest, APushWhileConnectedLeavesTheDaemonTunnelAlone) {
  auto& home = connected();
  const size_t connects = daemon->requests("connect").size();
  const auto answer = HomeHookSlots::instance().pushSelectVpnHook.fn("svc-b");
  ASSERT_TRUE(driveUntil([&] { return answer.done(); }));
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(home.model().selection._selectedService->id, "svc-b");
  // Gives a delayed reconnect time to show itself; the selection has moved to svc-b, yet the
  // daemon must have had no new request.
  advance(10s);
  EXPECT_TRUE(daemon->requests("disconnect").empty());
  EXPECT_EQ(daemon->requests("connect").size(), connects);
  EXPECT_EQ(home.model().connect.connectState, ConnectState::connect);
}

}  // namespace
}  // namespace quelvo::testing
