/*
 * Exercises disconnect() from request to bookkeeping: the stop takes a generation, asks the
 * daemon, confirms that the tunnel is down, and then forgets the service and reports one event.
 * Generations decide ownership, so a later stop or connect takes the outcome away from an earlier
 * one. Refused stops are scripted in the fake daemon to separate its answer from what the tunnel
 * then reads. The last cases cover stops captured for later use and the queue of preference
 * changes, which both check their condition when they run.
 */
#include <gtest/gtest.h>

#include "tunnel_fixture.h"

namespace quelvo::testing_support {
namespace {

using fakes::DaemonAnswer;
using nlohmann::json;
using namespace std::chrono_literals;
using T = VPNProtocolType;

class TunnelStopTest : public TunnelFixture {
 protected:
  // A wireguard tunnel of service 42 that the controller started and remembered.
  void runningTunnel(const char* daemonProtocol = "wireguard") {
    // The argument changes what the daemon reports and nothing else. The held engine, the
    // selection and the stored preference stay wireguard, which lets a test make the two sides
    // disagree.
    daemon->setTunnel("connected", daemonProtocol, "42");
    vpn()._selectedProtocol = T::wireguard;
    vpn()._activeEngine = LinuxDaemonVPNProtocol::create(T::wireguard);
    vpn().activeServiceId = "42";
    setPref(kActiveServiceIdKey, "42");
    setPref(kActiveProtocolKey, "wireguard");
  }
};

TEST_F(TunnelStopTest, ARefusedPreconditionTakesNoGenerationAndSendsNothing) {
  runningTunnel();
  DisconnectArgs args;
  // The precondition runs before the stop claims anything, so a false answer leaves both counters
  // where the reset put them and no request goes out.
  args.beforeNativeStop = [] { return std::optional<bool>(false); };
  EXPECT_FALSE(await(MyVPN::disconnect(args)));
  EXPECT_EQ(vpn()._intentRevision, 0);
  EXPECT_EQ(vpn()._lastStopRevision, -1);
  EXPECT_TRUE(daemon->requests().empty());
}

TEST_F(TunnelStopTest, BackToBackStopsSendOneDisconnectAndForgetTheServiceOnce) {
  runningTunnel();
  setPref(kOnDemandServiceIdKey, "7");
  vpn().onDemandArmed = true;
  // Both calls are made before either is awaited. Each takes its generation synchronously, so the
  // second, with revision 2, owns the result: the first returns false although the tunnel does go
  // down, and the two share a single daemon request.
  auto first = MyVPN::disconnect();
  auto second = MyVPN::disconnect();
  EXPECT_EQ(vpn()._lastStopRevision, 2);  // both generations stand before any wait
  EXPECT_EQ(vpn()._nativeStops.size(), 2u);
  EXPECT_FALSE(await(first));
  EXPECT_TRUE(await(second));

  const auto stops = daemon->requests("disconnect");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].line, R"({"id":"1","method":"disconnect","params":{"source":"app"}})");
  EXPECT_EQ(pref(kActiveServiceIdKey), std::nullopt);
  EXPECT_EQ(pref(kActiveProtocolKey), std::nullopt);
  EXPECT_EQ(pref(kOnDemandServiceIdKey), std::nullopt);
  EXPECT_FALSE(vpn().onDemandArmed);
  EXPECT_FALSE(vpn().activeServiceId);
  // One event and one step of connectionRevision for two calls: the superseded stop must not
  // repeat the bookkeeping.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(vpn().connectionRevision.value(), 1);
  // The entries for the native stops can outlive the two results, so the main loop runs until they
  // are gone.
  runMainLoopUntil([&] { return vpn()._nativeStops.empty(); });
  EXPECT_TRUE(vpn()._nativeStops.empty());
}

TEST_F(TunnelStopTest, AStopOfNoTunnelIsConfirmedAndOnlyTheUsersStopsForgetTheWish) {
  struct Case {
    DisconnectSource source;
    std::vector<std::string> forgotten;
    const char* daemonSource;
  };
  // The user and cli sources leave a "disconnect_" reason with the desired state; the other two
  // stop the tunnel without touching the wish to be connected. The daemon's name for a source can
  // differ from ours: checkReconnect is sent as "autofix".
  const std::vector<Case> cases{
      {DisconnectSource::user, {"disconnect_user"}, "user"},
      {DisconnectSource::cli, {"disconnect_cli"}, "cli"},
      {DisconnectSource::system, {}, "system"},
      {DisconnectSource::checkReconnect, {}, "autofix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.source));
    // All cases share one fixture, so the controller, the daemon's request list and the recorded
    // calls are emptied each time; otherwise at(0) and the size checks would see the case before.
    MyVPN::resetForTest();
    daemon->clearRequests();
    events.clear();
    forgotten.clear();
    runningTunnel();
    // The controller still remembers service 42 while the daemon has nothing running. Such a stop
    // counts as confirmed, and the event is built from what was remembered.
    daemon->setTunnel("disconnected");
    vpn().splitTunnelActive = true;
    DisconnectArgs args;
    args.source = c.source;
    EXPECT_TRUE(await(MyVPN::disconnect(args)));  // "not_running"
    EXPECT_EQ(daemon->requests("disconnect").at(0).params, json({{"source", c.daemonSource}}));
    EXPECT_EQ(forgotten, c.forgotten);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].protocol, "wireguard");
    EXPECT_EQ(events[0].serviceId, "42");
    EXPECT_EQ(events[0].source, c.source);
    // The event carries the split flag as it was during the tunnel, so it has to be read before
    // the stop clears it.
    EXPECT_TRUE(events[0].split);
    EXPECT_FALSE(vpn().splitTunnelActive);
  }
}

TEST_F(TunnelStopTest, ARefusedStopIsNotConfirmedByAnotherTypesReading) {
  // The daemon runs xray; the held wireguard engine would read that as disconnected.
  runningTunnel("xray");
  auto script = daemon->script();
  script.refuseStop = true;
  daemon->setScript(script);
  const MonoTime start = clock.now();
  EXPECT_FALSE(drive(MyVPN::disconnect()));
  // A refusal does not end the stop: it waits the full 15 s of fake time for the tunnel to go down
  // before it returns false. The service and its preference stay, since the tunnel is still up,
  // yet connectionRevision moves so that listeners read the state again.
  EXPECT_GE(clock.now() - start, 15s);
  EXPECT_EQ(daemon->state(), "connected");
  EXPECT_EQ(pref(kActiveServiceIdKey), "42");
  EXPECT_EQ(vpn().activeServiceId, "42");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(vpn().connectionRevision.value(), 1);
  EXPECT_TRUE(traced("waitUntilDisconnected: gave up, live: xray=connected"));
  EXPECT_TRUE(traced("disconnect: done stopped=false"));
}

TEST_F(TunnelStopTest, ARefusedStopCountsWhenTheTunnelThenReadsDown) {
  runningTunnel();
  daemon->on("disconnect", [](const fakes::DaemonRequest&, fakes::FakeDaemon& d) {
    // The tunnel goes down before the error is returned, as with a daemon that finishes its work
    // but answers too late. The reading that follows outweighs the error.
    d.setTunnel("disconnected");
    return DaemonAnswer::error("daemon_timeout", "took too long");
  });
  EXPECT_TRUE(await(MyVPN::disconnect()));
  EXPECT_FALSE(vpn().activeServiceId);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(TunnelStopTest, AConnectWhileTheStopWaitsKeepsItsService) {
  runningTunnel();
  auto script = daemon->script();
  script.refuseStop = true;
  daemon->setScript(script);
  auto stop = MyVPN::disconnect();
  // The stop must already be waiting on the daemon when the new generation is taken; raised
  // earlier, it would not interrupt the wait under test.
  waitForRequests("disconnect", 1);
  clock.advance(1s);
  // What a connect does first: a new generation, then its service.
  ++vpn()._intentRevision;
  vpn().activeServiceId = "77";
  EXPECT_FALSE(drive(stop));
  EXPECT_EQ(vpn().activeServiceId, "77");
  EXPECT_EQ(pref(kActiveServiceIdKey), "42");
  EXPECT_TRUE(events.empty());
  // The superseded stop leaves connectionRevision alone, unlike a refused stop that still owns its
  // generation, which raises it to 1.
  EXPECT_EQ(vpn().connectionRevision.value(), 0);
}

TEST_F(TunnelStopTest, WithNoEngineAndAnUnofferedPremiumTypeTheStopStillReachesTheDaemon) {
  daemon->setTunnel("connected", "quelvo", "42");
  // No engine is held and premium was not offered, so the selection is all the controller has. The
  // event therefore says "quelvo-kestrix", although the daemon calls its tunnel "quelvo".
  ASSERT_EQ(vpn()._selectedProtocol, T::quelvoKestrix);
  EXPECT_TRUE(await(MyVPN::disconnect()));
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);
  EXPECT_EQ(daemon->state(), "disconnected");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].protocol, "quelvo-kestrix");
}

TEST_F(TunnelStopTest, AConditionalStopFiresOnceAndOnlyWhileItsSessionHolds) {
  runningTunnel();
  EXPECT_FALSE(await(MyVPN::captureCurrentConditionalStop({}, "42")()));  // no condition given
  auto stop = MyVPN::captureCurrentConditionalStop([] { return std::optional<bool>(true); }, "42");
  // Captured for service 7 while 42 is active, so it refuses even though its condition answers
  // true.
  auto otherService =
      MyVPN::captureCurrentConditionalStop([] { return std::optional<bool>(true); }, "7");
  EXPECT_FALSE(await(otherService()));
  EXPECT_TRUE(await(stop()));
  // The first call used the capture up; a repeat is refused and sends no second request.
  EXPECT_FALSE(await(stop()));
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);

  MyVPN::resetForTest();
  // After the reset no service is active, so there is no session to bind to and the capture
  // refuses.
  EXPECT_FALSE(await(MyVPN::captureCurrentConditionalStop([] { return true; }, "42")()));

  // One captured before a stop began refuses while that stop is in flight and after it.
  runningTunnel();
  auto late = MyVPN::captureCurrentConditionalStop([] { return true; }, "42");
  auto running = MyVPN::disconnect();
  EXPECT_FALSE(await(late()));
  EXPECT_TRUE(await(running));
  // One request from each half of the test. The daemon's list survives the controller's reset, and
  // the late stop added nothing.
  EXPECT_EQ(daemon->requests("disconnect").size(), 2u);
}

TEST_F(TunnelStopTest, AQueuedPreferenceMutationChecksItsOwnerWhenItsTurnComes) {
  bool owned = true;
  std::vector<std::string> ran;
  // Holds the first mutation open, so the second stays queued while its owner changes.
  Completer<void> slow;
  auto first = MyVPN::_mutatePreferences([] { return true; },
                                         [&]() -> Task<void> {
                                           ran.push_back("first");
                                           return slow.future();
                                         });
  auto second = MyVPN::_mutatePreferences([&] { return owned; },
                                          [&]() -> Task<void> {
                                            ran.push_back("second");
                                            return readyTask();
                                          });
  // Ownership was true when the second mutation was queued and is false when its turn comes. The
  // later answer counts: the body never runs and the task returns false.
  owned = false;
  slow.complete();
  EXPECT_TRUE(await(first));
  EXPECT_FALSE(await(second));
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
}

}  // namespace
}  // namespace quelvo::testing_support
