/*
 * Runs status sweeps, live probes and stop waits of the controller against a fake daemon and
 * checks what each returns and what it leaves in the shared state. The daemon's tunnel and the
 * controller's fields are set first, then the call runs, then both result and fields are read.
 * Answers that come at once are awaited; calls that need time to pass go through drive(), which
 * moves the fake clock. Fields are set directly so that each case starts from a known mix of held
 * engine, selected type and customer choice.
 */
#include <gtest/gtest.h>

#include "tunnel_fixture.h"

namespace quelvo::testing_support {
namespace {

using fakes::DaemonAnswer;
using namespace std::chrono_literals;
using T = VPNProtocolType;

class TunnelStatusTest : public TunnelFixture {};

TEST_F(TunnelStatusTest, ASweepAdoptsTheTunnelTheDaemonKeptUnlessTheCustomerChose) {
  // The daemon runs xray while the controller has wireguard selected and holds no engine, so the
  // sweep has to take the type from the daemon's answer.
  daemon->setTunnel("connected", "xray", "42");
  vpn()._selectedProtocol = T::wireguard;
  EXPECT_EQ(await(MyVPN::status()), TunnelStatus::connected);
  ASSERT_TRUE(vpn()._activeEngine);
  EXPECT_EQ(vpn()._activeEngine->type(), T::xray);
  EXPECT_EQ(vpn()._selectedProtocol, T::xray);
  EXPECT_EQ(MyVPN::activeProtocolType(), T::xray);
  EXPECT_EQ(daemon->requests("status").size(), 1u);  // one sweep, one request

  // The customer's choice stays; a held engine of another type is kept.
  MyVPN::resetForTest();
  vpn()._selectedProtocol = T::wireguard;
  vpn().protocolChosenByCustomer = true;
  clock.advance(1s);
  EXPECT_EQ(await(MyVPN::status()), TunnelStatus::connected);
  EXPECT_EQ(vpn()._activeEngine->type(), T::xray);
  EXPECT_EQ(vpn()._selectedProtocol, T::wireguard);

  // With an engine already held, the sweep must leave that same object in place: the check
  // compares pointers, not types, although the daemon reports xray.
  MyVPN::resetForTest();
  auto held = LinuxDaemonVPNProtocol::create(T::wireguard);
  vpn()._activeEngine = held;
  clock.advance(1s);
  EXPECT_EQ(await(MyVPN::status()), TunnelStatus::connected);
  EXPECT_EQ(vpn()._activeEngine, held);
}

TEST_F(TunnelStatusTest, DownAndUnreachableDaemonsWithAndWithoutPreserveUnknown) {
  daemon->setTunnel("disconnected");
  StatusArgs keep;
  keep.preserveUnknown = true;
  EXPECT_EQ(await(MyVPN::status()), TunnelStatus::disconnected);
  EXPECT_EQ(await(MyVPN::status(keep)), TunnelStatus::disconnected);
  EXPECT_FALSE(vpn()._activeEngine);

  // Points the client at a socket path with nothing behind it. The cache has to be cleared as
  // well, or the "disconnected" read just above could answer in place of the failed request.
  setenv(kDaemonSocketEnv, (daemon->socketPath() + ".gone").c_str(), 1);
  LinuxDaemonVPNProtocol::clearStatusCache();
  EXPECT_EQ(await(MyVPN::status()), TunnelStatus::disconnected);
  // The same failure has two readings: "disconnected" by default, "unknown" for a caller that must
  // tell a tunnel that is down from a daemon that gave no answer.
  EXPECT_EQ(await(MyVPN::status(keep)), TunnelStatus::unknown);

  // A caller's test that answers false supersedes the sweep; one that answers none does not.
  StatusArgs refused;
  refused.isCurrent = [] { return std::optional<bool>(false); };
  EXPECT_EQ(await(MyVPN::status(refused)), TunnelStatus::unknown);
  StatusArgs undecided;
  undecided.isCurrent = [] { return std::optional<bool>(); };
  EXPECT_EQ(await(MyVPN::status(undecided)), TunnelStatus::disconnected);
}

TEST_F(TunnelStatusTest, AHeldPremiumEngineSilentForSixSecondsReadsUnknown) {
  offerPremium();
  vpn()._activeEngine = LinuxDaemonVPNProtocol::create(T::quelvoKestrix);
  // The first request gets no answer and the next one says disconnected. The result must still be
  // unknown: the later answer may not turn the silence into a tunnel that is down.
  daemon->onSequence("status",
                     {DaemonAnswer::silence(), DaemonAnswer::ok({{"state", "disconnected"}})});
  EXPECT_EQ(drive(MyVPN::status()), TunnelStatus::unknown);
  EXPECT_TRUE(traced("[QuelvoTrace] status: quelvoKestrix silent for 6s"));
}

TEST_F(TunnelStatusTest, AnAccountSwitchMidSweepAdoptsNothing) {
  daemon->setTunnel("connected", "xray", "42");
  daemon->on("status", [](const fakes::DaemonRequest& r, fakes::FakeDaemon& d) {
    return d.defaultAnswer(r).after(300ms);
  });
  vpn()._selectedProtocol = T::wireguard;
  auto sweep = MyVPN::status();
  // The request must be at the daemon before the account changes, otherwise the switch would
  // precede the sweep. The 300 ms delay keeps the answer back until after the switch.
  waitForRequests("status", 1);
  MyAPI::_raiseAccountRevision();
  EXPECT_EQ(await(sweep), TunnelStatus::unknown);
  EXPECT_FALSE(vpn()._activeEngine);
  EXPECT_EQ(vpn()._selectedProtocol, T::wireguard);
}

TEST_F(TunnelStatusTest, TheFirstConfirmedConnectIsRecordedOnce) {
  daemon->setTunnel("connected", "wireguard", "42");
  vpn()._activeEngine = LinuxDaemonVPNProtocol::create(T::wireguard);
  vpn().activeServiceId = "42";
  // A pending id equal to the active service marks a connect not yet confirmed. The first
  // connected reading records it and clears it, so the second finds nothing to record.
  vpn()._pendingConnectedServiceId = "42";
  EXPECT_EQ(await(MyVPN::status()), TunnelStatus::connected);
  EXPECT_EQ(await(MyVPN::status()), TunnelStatus::connected);
  EXPECT_EQ(recorded, (std::vector<std::string>{"42"}));
  EXPECT_EQ(pushFresh, (std::vector<bool>{true}));
  EXPECT_FALSE(vpn()._pendingConnectedServiceId);
}

TEST_F(TunnelStatusTest, LiveProbeDescribesEveryLiveTunnel) {
  EXPECT_EQ(await(MyVPN::liveProbe({})), "none");
  daemon->setTunnel("connected", "xray", "42");
  clock.advance(1s);
  EXPECT_EQ(await(MyVPN::liveProbe({})), "xray=connected");
  EXPECT_EQ(await(MyVPN::liveProbe([] { return std::optional<bool>(false); })), "superseded");
  EXPECT_FALSE(vpn()._activeEngine);  // never adopts
}

TEST_F(TunnelStatusTest, TheStopWaitGivesUpAfterFifteenSecondsAndSaysWhatRuns) {
  daemon->setTunnel("connected", "xray", "42");
  const MonoTime start = clock.now();
  EXPECT_FALSE(drive(MyVPN::waitUntilDisconnected(15s, {})));
  EXPECT_GE(clock.now() - start, 15s);
  // The upper bound leaves room for the last poll and for the steps in which drive() moves time,
  // 300 ms each.
  EXPECT_LT(clock.now() - start, 17s);
  EXPECT_TRUE(traced("[QuelvoTrace] waitUntilDisconnected: gave up, live: xray=connected"));

  // A tunnel that goes down while the wait polls.
  auto waiting = MyVPN::waitUntilDisconnected(15s, {});
  clock.advance(1s);
  daemon->setTunnel("disconnected");
  EXPECT_TRUE(drive(waiting));
}

}  // namespace
}  // namespace quelvo::testing_support
