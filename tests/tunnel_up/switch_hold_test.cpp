/*
 * Takes switch holds and check holds through MyVPN and checks when they close the app gate that
 * makes ordinary requests wait. The state set on the fake daemon decides: a live tunnel gives a
 * switch hold a gate, while a tunnel that is down or a status that cannot be read gives a hold
 * without one. Work run through the hold carries the gate's token and so passes, and finishing the
 * hold lets the others go. The gate is static state shared by the tests, so the fixture resets it
 * on both sides.
 */
#include "services/my_vpn/switch_hold.h"

#include <gtest/gtest.h>

#include "services/my_api/reconnect_hold.h"
#include "tunnel/tunnel_fixture.h"

namespace quelvo::testing_support {
namespace {

using namespace std::chrono_literals;
using T = VPNProtocolType;

class SwitchHoldTest : public TunnelFixture {
 protected:
  SwitchHoldTest() { ReconnectHold::resetForTest(); }
  ~SwitchHoldTest() override { ReconnectHold::resetForTest(); }

  // Waits until the hold has been set up, so a gate it needs is already closed when this returns.
  SwitchHoldPtr hold(bool check = false) {
    return await(check ? MyVPN::holdForCheck(service, T::wireguard)
                       : MyVPN::holdForSwitch(service, T::wireguard));
  }
  // The token the hold's own work carries, and whether its ordinary request would wait.
  std::pair<std::optional<int64_t>, bool> inside(const SwitchHold& h) {
    // Both values are read inside run(), because the token belongs to the work started there; the
    // same calls outside would see what other requests see.
    return h.run([] {
      return std::make_pair(ReconnectHold::zoneToken(),
                            ReconnectHold::mustWait("https://api.quelvo.test/api/services/active"));
    });
  }

  ActiveService service{ActiveServiceFields{.id = "42"}};
};

TEST_F(SwitchHoldTest, WithTheTunnelDownThereIsNoGateAndTheActionJustRuns) {
  daemon->setTunnel("disconnected");
  const auto h = hold();
  EXPECT_FALSE(h->appGate);
  EXPECT_FALSE(ReconnectHold::holdingAppTraffic());
  EXPECT_EQ(inside(*h), std::make_pair(std::optional<int64_t>(), false));
  await(h->finish(true));
  EXPECT_TRUE(h->finished);
  // With no gate to take up again, rearm answers false even when it is passed true.
  EXPECT_FALSE(await(h->rearm(true)));
  EXPECT_FALSE(h->appInsideHold());
}

TEST_F(SwitchHoldTest, ALiveTunnelsGateHoldsOthersUntilTheFirstFinishOnly) {
  for (const char* state : {"connected", "connecting"}) {
    SCOPED_TRACE(state);
    // Each state starts without a gate, so one left by the pass before cannot make this one
    // succeed.
    ReconnectHold::resetForTest();
    daemon->setTunnel(state, "wireguard", "42");
    clock.advance(5s);  // past the engine's cached status
    const auto h = hold();
    ASSERT_TRUE(h->appGate);
    EXPECT_TRUE(ReconnectHold::holdingAppTraffic());
    EXPECT_EQ(inside(*h), std::make_pair(h->appGate, false)) << "its own work passes";
    EXPECT_FALSE(await(h->rearm()));
    EXPECT_FALSE(h->appInsideHold());

    await(h->finish(false));
    // Passing false for the outcome opens the way as well: a switch that failed must not leave
    // requests waiting.
    EXPECT_FALSE(ReconnectHold::holdingAppTraffic());
    // A gate opened by someone else afterwards outlives a second finish.
    const int64_t later = ReconnectHold::openAppGate();
    await(h->finish(true));
    EXPECT_TRUE(ReconnectHold::holdingAppTraffic());
    ReconnectHold::closeAppGate(later);
  }
}

TEST_F(SwitchHoldTest, ACheckHoldNeverOpensAGate) {
  daemon->setTunnel("connected", "wireguard", "42");
  const auto h = hold(/*check=*/true);
  EXPECT_FALSE(h->appGate);
  EXPECT_FALSE(ReconnectHold::holdingAppTraffic());
  // This gate belongs to someone else. Ending the check hold must leave it closed, as the hold has
  // no token of its own to give back.
  const int64_t other = ReconnectHold::openAppGate();
  await(MyVPN::endCheckHold(h));
  EXPECT_TRUE(ReconnectHold::holdingAppTraffic()) << "ending a gate-less hold touches nothing";
  ReconnectHold::closeAppGate(other);

  SwitchHoldArgs noFallback;
  // The tunnel is still connected here, so the missing gate comes from this argument and not from
  // the tunnel's state.
  noFallback.appGateFallback = false;
  EXPECT_FALSE(await(MyVPN::holdForSwitch(service, T::wireguard, noFallback))->appGate);
}

TEST_F(SwitchHoldTest, AStatusThatCannotBeReadGivesAHoldWithoutGate) {
  // Nothing listens at this path, so the status request fails. The hold is still handed out, and
  // the action can go on without making requests wait.
  setenv(kDaemonSocketEnv, (daemon->socketPath() + ".gone").c_str(), 1);
  const auto h = await(MyVPN::holdForSwitch(service, std::nullopt));
  EXPECT_FALSE(h->appGate);
  EXPECT_FALSE(ReconnectHold::holdingAppTraffic());
}

TEST_F(SwitchHoldTest, TheConnectedWaitEndsAtOnceWhenDownAndAfter15sWhenStuckConnecting) {
  daemon->setTunnel("disconnected");
  MonoTime start = clock.now();
  EXPECT_FALSE(drive(MyVPN::_awaitConnectedForHold(), 250ms));
  // Equal times show that the answer came from the first status, without a pause.
  EXPECT_EQ(clock.now(), start);

  daemon->setTunnel("connecting", "wireguard", "42");
  clock.advance(5s);
  start = clock.now();
  EXPECT_FALSE(drive(MyVPN::_awaitConnectedForHold(), 250ms));
  EXPECT_GE(clock.now() - start, 15s);
  // Giving up may come a little after the 15 s, but by less than 2 s.
  EXPECT_LT(clock.now() - start, 17s);

  daemon->setTunnel("connected", "wireguard", "42");
  clock.advance(5s);
  start = clock.now();
  EXPECT_TRUE(drive(MyVPN::_awaitConnectedForHold(), 250ms));
  EXPECT_EQ(clock.now(), start);
}

}  // namespace
}  // namespace quelvo::testing_support
