// The reconnect a connection check advises, with the real tunnel controller over the fake daemon:
// the up tunnel is stopped as "autofix", started again with the target, and the inspection
// answers; the premium port override of the target is cleared when the probe finds none.
#include "autofix_harness.h"
#include "profiles/profile_fixtures.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

class CheckReconnectDaemonTest : public AutofixHarness {
 protected:
  CheckReconnectDaemonTest() { MyVPN::resetForTest(); }
  ~CheckReconnectDaemonTest() override {
    MyVPN::resetForTest();
    daemon->setProtocols({});
    await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  }
};

TEST_F(CheckReconnectDaemonTest, AnUpTunnelIsStoppedAsAutofixAndStartedAgainWithTheTarget) {
  daemon->setProtocols({{"wireguard", "WireGuard"}});
  ASSERT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  json svc = serviceJson("svc-a", {{"ipv4", " 127.0.0.1 "}});
  svc["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
  gAutofixListed = {serviceOf(svc)};
  KestrixApi::setKestrixPortOverride("svc-a", std::string("8443"));

  tester.pumpWidget(MakeHomePage({}));
  settle();
  auto& home = state();
  spawn(home._loadActiveServers(), "load");
  ASSERT_TRUE(until([&] { return !home.model().services._servicesLoading; }));
  home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
  spawn(home._pressConnectButton(), "tap");
  ASSERT_TRUE(
      driveUntil([&] { return home.model().connect.connectState == ConnectState::connect; }));

  auto owner = HomeAutofixOwner::create(home, DisconnectSource::checkReconnect);
  const auto run = home._autofixReconnect(owner);
  ASSERT_TRUE(driveUntil([&] { return run.done(); }, 120s));
  EXPECT_EQ(run.get(), std::optional<bool>(true));
  const auto stops = daemon->requests("disconnect");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].params.value("source", ""), "autofix");
  const auto connects = daemon->requests("connect");
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[1].params.value("protocol", ""), "wireguard");
  EXPECT_EQ(KestrixApi::getKestrixPortOverride("svc-a"), std::nullopt);
  ASSERT_FALSE(gTraffic.empty());
  EXPECT_TRUE(gTraffic.back().alive);
  EXPECT_EQ(gTraffic.back().serviceId, "svc-a");
}

}  // namespace
}  // namespace quelvo::testing
