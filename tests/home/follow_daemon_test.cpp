// Home follows the real tunnel controller over the fake daemon: a tunnel the daemon stops by
// itself shows off at the second reading and is reported as the system's stop.
#include "home_harness.h"
#include "profiles/profile_fixtures.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Kept at file level because listedRead is a plain function without captures; the test fills it
// before mounting.
ActiveServiceList gListed;
Task<ServicesRead> listedRead(AccountRequestScope, OwnerTest) {
  return readyTask(ServicesRead::data(gListed));
}
Task<std::optional<std::string>> online() {
  return readyTask(std::optional<std::string>("eth0=192.168.1.2"));
}
std::vector<DisconnectSource> gStops;

// The VPN and daemon protocol state belongs to the process, so it is reset on both sides of the
// test: before, against leftovers, and after, for the tests that follow.
class FollowDaemonTest : public HomeHarness {
 protected:
  FollowDaemonTest() {
    MyVPN::resetForTest();
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    gStops.clear();
  }
  ~FollowDaemonTest() override {
    MyVPN::resetForTest();
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
  }
};

TEST_F(FollowDaemonTest, ADaemonStopShowsOffAsTheSystemsStop) {
  daemon->setProtocols({{"wireguard", "WireGuard"}});
  ASSERT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  json svc = serviceJson("svc-a");
  svc["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
  gListed = {serviceOf(svc)};
  auto& seams = homeSeams();
  seams.performActiveServicesRead.replace(listedRead);
  seams.readNetworkFingerprint.replace(online);
  seams.trafficProbe.replace([] { return readyTask(true); });
  seams.disconnectedEvent.replace([](std::string, std::optional<std::string>,
                                     DisconnectSource source, bool) { gStops.push_back(source); });

  // No engine is passed, unlike the harness's page(), so home does not use the scripted
  // FakeHomeEngine here.
  tester.pumpWidget(SnackBarHost(MakeHomePage({})));
  settle();
  auto& home = state();
  ASSERT_TRUE(until([&] { return !home.model().services._servicesLoading; }));
  home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
  // Spawned, not awaited: the connect needs the daemon's socket and fake time in turn, which
  // driveUntil provides.
  spawn(home._pressConnectButton(), "tap");
  ASSERT_TRUE(
      driveUntil([&] { return home.model().connect.connectState == ConnectState::connect; }));

  // The daemon's state changes with no request from home; the count of 0 disconnect requests below
  // confirms that home sent none.
  daemon->setTunnel("disconnected");
  ASSERT_TRUE(driveUntil(
      [&] { return home.model().connect.connectState == ConnectState::disconnect; }, 20s))
      << "state " << int(home.model().connect.connectState) << " daemon " << daemon->state()
      << " sync " << home.model().follow._liveSyncRunning << " waiting "
      << home.model().connect._waitingForConnection << " in flight "
      << home.model().connect._connectInFlight;
  EXPECT_TRUE(home.model().connect._tunnelDropped);
  EXPECT_EQ(gStops, std::vector<DisconnectSource>{DisconnectSource::system});
  EXPECT_EQ(daemon->requests("disconnect").size(), 0u);
  // The stored wish goes a little after the button shows off. The connect count of 1 is the tap's
  // own, so home did not reconnect against the daemon's stop.
  ASSERT_TRUE(driveUntil([&] { return !VpnDesiredState::serviceId(); }, 5s));
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
}

}  // namespace
}  // namespace quelvo::testing
