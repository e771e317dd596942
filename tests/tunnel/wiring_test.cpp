/*
 * Checks that installMyVpn() connects the session's engine hooks and the start-up step to the real
 * controller, by calling the hooks and looking for the effect in its state.
 */
#include <gtest/gtest.h>

#include "services/startup/startup_seams.h"
#include "tunnel_fixture.h"

namespace quelvo::testing_support {
namespace {

using T = VPNProtocolType;

class TunnelWiringTest : public TunnelFixture {};

TEST_F(TunnelWiringTest, TheSessionsEngineSeamsAndTheStartUpStepReachTheController) {
  installMyVpn();
  daemon->setTunnel("connected", "xray", "42");
  auto& session = MyAPI::sessionSeams();
  ASSERT_TRUE(session.engineStatus);
  ASSERT_TRUE(session.engineDisconnect);
  EXPECT_EQ(await(session.engineStatus()), TunnelStatus::connected);
  EXPECT_EQ(MyVPN::activeProtocolType(), T::xray);

  // The source crosses this hook as text; "disconnect_user" shows that it arrived as the user's
  // own stop.
  EXPECT_TRUE(await(session.engineDisconnect("user")));
  EXPECT_EQ(forgotten, (std::vector<std::string>{"disconnect_user"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].protocol, "xray");
  EXPECT_EQ(vpn().connectionRevision.value(), 1);

  setPref(kPreferredProtocolKey, "wireguard");
  // Drops the selection held in memory, so wireguard can come from nothing but the stored
  // preference.
  MyVPN::resetForTest();
  await(startupSeams().loadPreferredProtocol());
  EXPECT_EQ(vpn()._selectedProtocol, T::wireguard);
}

}  // namespace
}  // namespace quelvo::testing_support
