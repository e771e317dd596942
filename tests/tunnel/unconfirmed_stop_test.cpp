/*
 * Follows a queued native stop whose outcome is in doubt. The cleanup sets _shutdownUnconfirmed
 * and a witness while it works, and clears the mark if the daemon stops and the tunnel reads down.
 * If it fails, the mark stays; if another stop was confirmed meanwhile, the controller also
 * demands a new owned stop. The last test pins the error texts that tell callers a previous stop
 * is still pending.
 */
#include <gtest/gtest.h>

#include "tunnel_fixture.h"

namespace quelvo::testing_support {
namespace {

using fakes::DaemonAnswer;
using namespace std::chrono_literals;
using T = VPNProtocolType;

class UnconfirmedStopTest : public TunnelFixture {
 protected:
  // Passed to the cleanup directly. It becomes the controller's active engine where a test assigns
  // it, so a cleanup can also concern an engine the controller no longer holds.
  VpnEnginePtr engine = LinuxDaemonVPNProtocol::create(T::wireguard);
};

TEST_F(UnconfirmedStopTest, ACleanupThatStopsAndReadsDownClearsTheMark) {
  daemon->setTunnel("disconnected");
  EXPECT_TRUE(await(MyVPN::_confirmQueuedNativeStop(engine, MyAPI::captureAccountRequestScope())));
  EXPECT_FALSE(vpn()._shutdownUnconfirmed);
  EXPECT_FALSE(vpn()._queuedCleanupWitness);
}

TEST_F(UnconfirmedStopTest, ARefusedCleanupKeepsTheMarkUntilEveryEngineReadsDown) {
  daemon->setTunnel("connecting", "wireguard", "42");
  daemon->on("disconnect", DaemonAnswer::error("daemon_timeout", "no answer"));
  auto cleanup = MyVPN::_confirmQueuedNativeStop(engine, MyAPI::captureAccountRequestScope());
  // One cleanup at a time: a second answers at once without a request.
  EXPECT_FALSE(await(MyVPN::_confirmQueuedNativeStop(engine, MyAPI::captureAccountRequestScope())));
  EXPECT_FALSE(await(cleanup));
  EXPECT_TRUE(vpn()._shutdownUnconfirmed);
  // No other stop was confirmed during this cleanup, so the failure leaves the mark without
  // demanding an owned stop.
  EXPECT_FALSE(vpn()._ownedStopRequired);
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);

  EXPECT_FALSE(await(MyVPN::_everyEngineDisconnected({})));
  daemon->setTunnel("disconnected");
  clock.advance(1s);
  EXPECT_TRUE(await(MyVPN::_everyEngineDisconnected({})));
  // The tunnel is down, but a caller that is no longer current gets false.
  EXPECT_FALSE(await(MyVPN::_everyEngineDisconnected([] { return std::optional<bool>(false); })));

  // Silence is not proof of a tunnel that is down, so the check returns false once the wait for an
  // answer ends.
  daemon->on("status", DaemonAnswer::silence());
  clock.advance(1s);
  EXPECT_FALSE(drive(MyVPN::_everyEngineDisconnected({})));
}

TEST_F(UnconfirmedStopTest, AUserStopConfirmedDuringTheCleanupRequiresANewOwnedStop) {
  daemon->setTunnel("connected", "wireguard", "42");
  vpn()._activeEngine = engine;
  vpn()._selectedProtocol = T::wireguard;
  vpn().activeServiceId = "42";
  // The cleanup's own stop hangs until the client gives up on it.
  daemon->onSequence("disconnect", {DaemonAnswer::silence()});
  auto cleanup = MyVPN::_confirmQueuedNativeStop(engine, MyAPI::captureAccountRequestScope());
  // The order matters: the cleanup must have used up the silent answer before the default comes
  // back, or the user's stop would be the one to hang.
  waitForRequests("disconnect", 1);
  daemon->restoreDefault("disconnect");

  DisconnectArgs user;
  user.source = DisconnectSource::user;
  EXPECT_TRUE(await(MyVPN::disconnect(user)));
  ASSERT_TRUE(vpn()._queuedCleanupWitness);
  EXPECT_TRUE(vpn()._queuedCleanupWitness->confirmed);

  // The cleanup's own request ran out, so it returns false even though the user's stop was
  // confirmed. The witness turns that into a required stop for the same engine and is then
  // dropped.
  EXPECT_FALSE(drive(cleanup, 1s));
  EXPECT_TRUE(vpn()._shutdownUnconfirmed);
  ASSERT_TRUE(vpn()._ownedStopRequired);
  EXPECT_EQ(vpn()._ownedStopRequired->engine, engine);
  EXPECT_FALSE(vpn()._queuedCleanupWitness);

  // A stop the daemon refused, which only sees the tunnel down, does not satisfy it...
  vpn().activeServiceId = "42";
  daemon->on("disconnect", DaemonAnswer::error("busy", "not now"));
  // The tunnel already reads down, which would normally outweigh a refusal. While an owned stop is
  // required, that reading is not enough.
  EXPECT_FALSE(await(MyVPN::disconnect()));
  EXPECT_TRUE(vpn()._ownedStopRequired);
  // ...the daemon accepting one does.
  daemon->restoreDefault("disconnect");
  EXPECT_TRUE(await(MyVPN::disconnect()));
  EXPECT_FALSE(vpn()._ownedStopRequired);
  EXPECT_FALSE(vpn()._shutdownUnconfirmed);
}

// The match is on the whole text: an added full stop or a lower-case first letter already makes it
// a different message.
TEST(PreviousStopPending, OnlyTheThreeTextsExactly) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases{
      {"Previous VPN shutdown is not confirmed", true},
      {"Previous VPN shutdown requires a new owned Stop", true},
      {"Previous VPN preference mutation is not drained", true},
      {"Previous VPN shutdown is not confirmed.", false},
      {"previous VPN shutdown is not confirmed", false},
      {"empty config", false},
      {std::nullopt, false},
  };
  for (const auto& [message, pending] : cases) {
    EXPECT_EQ(MyVPN::isPreviousStopPending(message), pending) << message.value_or("(none)");
  }
}

}  // namespace
}  // namespace quelvo::testing_support
