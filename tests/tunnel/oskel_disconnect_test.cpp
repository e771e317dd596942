// The assistant's disconnect against the fake daemon: one stop with the assistant as its source,
// done once the tunnel reads disconnected; another stop made before that reading fails the run.
#include <gtest/gtest.h>

#include "features/oskel/oskel_device_runs.h"
#include "tunnel_fixture.h"

namespace quelvo::testing_support {
namespace {

class OskelDisconnectRunTest : public TunnelFixture {
 protected:
  void runningTunnel() {
    daemon->setTunnel("connected", "wireguard", "42");
    vpn()._selectedProtocol = VPNProtocolType::wireguard;
    vpn()._activeEngine = LinuxDaemonVPNProtocol::create(VPNProtocolType::wireguard);
    vpn().activeServiceId = "42";
  }
};

TEST_F(OskelDisconnectRunTest, StopsTheTunnelOnceAndConfirmsIt) {
  runningTunnel();
  EXPECT_TRUE(drive(runOskelDisconnect([] { return true; })));
  const auto stops = daemon->requests("disconnect");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].params["source"], "oskel");
  EXPECT_FALSE(vpn().activeServiceId);
}

TEST_F(OskelDisconnectRunTest, AnotherStopBeforeTheConfirmationFailsTheRun) {
  runningTunnel();
  auto run = runOskelDisconnect([] { return true; });
  waitForRequests("disconnect", 1);
  auto other = MyVPN::disconnect();
  EXPECT_FALSE(drive(run));
  drive(other);
}

TEST_F(OskelDisconnectRunTest, AnOwnerGoneBeforeTheStopSendsNothing) {
  runningTunnel();
  EXPECT_FALSE(drive(runOskelDisconnect([] { return false; })));
  EXPECT_TRUE(daemon->requests("disconnect").empty());
}

}  // namespace
}  // namespace quelvo::testing_support
