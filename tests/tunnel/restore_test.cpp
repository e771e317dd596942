/*
 * Restores the active service from stored keys and checks the result against what the fake daemon
 * reports. The fixture seeds the keys for service 42 over xray; each test then sets the tunnel
 * state and lets the restore take it over, forget it or leave it alone. The stored keys outlive
 * resetForTest, which the tests use to imitate a new app start. The last test covers following a
 * server's node change and the watches behind it.
 */
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "tunnel_fixture.h"

namespace quelvo::testing_support {
namespace {

using namespace std::chrono_literals;
using T = VPNProtocolType;

class RestoreTest : public TunnelFixture {
 protected:
  RestoreTest() {
    setPref(kActiveServiceIdKey, "42");
    setPref(kActiveProtocolKey, "xray");
  }
};

TEST_F(RestoreTest, ATunnelTheDaemonKeptIsTakenOver) {
  daemon->setTunnel("connected", "xray", "42");
  // The revision is compared relative to this value, so the test does not depend on where the
  // counter starts. Taking over a tunnel must raise it by exactly one.
  const int64_t revision = vpn().connectionRevision.value();
  await(MyVPN::restoreActiveService());
  EXPECT_EQ(vpn().activeServiceId, "42");
  ASSERT_TRUE(vpn()._activeEngine);
  EXPECT_EQ(vpn()._activeEngine->type(), T::xray);
  EXPECT_EQ(vpn()._selectedProtocol, T::xray);
  EXPECT_EQ(recorded, std::vector<std::string>{"42"});
  EXPECT_EQ(pushFresh, std::vector<bool>{false});
  EXPECT_EQ(vpn().connectionRevision.value(), revision + 1);

  // The stored protocol wins over the type the sweep found the tunnel through.
  MyVPN::resetForTest();
  // The daemon still reports xray, so the two sources now disagree and the engine type shows which
  // one was used.
  setPref(kActiveProtocolKey, "wireguard");
  await(MyVPN::restoreActiveService());
  ASSERT_TRUE(vpn()._activeEngine);
  EXPECT_EQ(vpn()._activeEngine->type(), T::wireguard);
  EXPECT_EQ(vpn()._selectedProtocol, T::wireguard);
}

TEST_F(RestoreTest, NoTunnelForgetsTheKeysAndASilentDaemonKeepsThem) {
  // Nothing listens on this path. An unreachable daemon says nothing about the tunnel, so the keys
  // must stay for a later attempt.
  setenv(kDaemonSocketEnv, (daemon->socketPath() + ".gone").c_str(), 1);
  await(MyVPN::restoreActiveService());
  EXPECT_FALSE(vpn().activeServiceId);
  EXPECT_EQ(pref(kActiveServiceIdKey), "42");
  EXPECT_EQ(pref(kActiveProtocolKey), "xray");

  setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
  // Drops the status read through the missing socket, so that the next restore asks the daemon
  // again.
  LinuxDaemonVPNProtocol::clearStatusCache();
  daemon->setTunnel("disconnected");
  await(MyVPN::restoreActiveService());
  EXPECT_FALSE(vpn().activeServiceId);
  EXPECT_FALSE(pref(kActiveServiceIdKey));
  EXPECT_FALSE(pref(kActiveProtocolKey));
  EXPECT_TRUE(recorded.empty());
}

TEST_F(RestoreTest, AConnectDuringTheStatusWaitKeepsItsOwnTunnel) {
  daemon->setTunnel("connected", "xray", "42");
  // The 300 ms delay opens a gap in which the state can change while the restore waits.
  daemon->on("status", [](const fakes::DaemonRequest& r, fakes::FakeDaemon& d) {
    return d.defaultAnswer(r).after(300ms);
  });
  auto restoring = MyVPN::restoreActiveService();
  waitForRequests("status", 1);
  // Imitates a connect by hand: a raised intent revision and a new service id. The restore must
  // notice this after its wait and not put 42 back.
  vpn()._intentRevision += 1;
  vpn().activeServiceId = "7";
  await(restoring);
  EXPECT_EQ(vpn().activeServiceId, "7");
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(pref(kActiveServiceIdKey), "42");

  // With a split tunnel running nothing is read at all.
  MyVPN::resetForTest();
  vpn().splitTunnelActive = true;
  const size_t asked = daemon->requests("status").size();
  await(MyVPN::restoreActiveService());
  EXPECT_EQ(daemon->requests("status").size(), asked);
  EXPECT_FALSE(vpn().activeServiceId);
}

TEST_F(RestoreTest, ANodeChangeOfAPremiumTunnelFallsBackToAReconnect) {
  std::vector<std::pair<std::string, bool>> reconnects;
  neighbours->reconnectIfActive = [&reconnects](std::string id, bool preserve) {
    reconnects.emplace_back(id, preserve);
    return readyTask(true);
  };
  vpn().activeServiceId = "42";
  EXPECT_TRUE(await(MyVPN::followNodeChange("42", true)));
  EXPECT_TRUE(traced("[QuelvoTrace] server node change on 42: switching in place"));
  EXPECT_TRUE(traced("[QuelvoTrace] server node change on 42: reconnecting"));
  // The in-place switch is tried first and the reconnect follows, once, with the preserve argument
  // false.
  EXPECT_EQ(reconnects, (std::vector<std::pair<std::string, bool>>{{"42", false}}));

  // The watches are built once.
  MyVPN::installServerFamilyWatch();
  const auto family = vpn()._serverFamilyWatch;
  const auto node = vpn()._serverNodeWatch;
  ASSERT_TRUE(family && node);
  MyVPN::installServerFamilyWatch();
  EXPECT_EQ(vpn()._serverFamilyWatch, family);
  EXPECT_EQ(vpn()._serverNodeWatch, node);
}

}  // namespace
}  // namespace quelvo::testing_support
