// Network changes and wake-ups on home: the auto-resume nudge, the tunnel check 20 s later
// (verified without settling, or finished as skipped with its reason), the watchdog's 600 s
// refusal, and the return of the network.
#include "listeners_fixture.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Probe times are taken from the scheduler's clock, the one advance() moves, so exact differences
// can be compared.
std::vector<MonoTime> gProbes;
Task<bool> recordedProbe() {
  gProbes.push_back(scheduler().now());
  return readyTask(true);
}

class NetworkListenerTest : public ListenersTest {
 protected:
  NetworkListenerTest() {
    gProbes.clear();
    homeSeams().trafficProbe.replace(recordedProbe);
  }
  int checkTraces() const {
    int n = 0;
    // rfind with position 0 can match only at the start, so this counts the traces that begin with
    // the prefix and ignores those that merely contain it.
    for (const auto& t : engine->traces) n += t.rfind("tunnel health: ", 0) == 0;
    return n;
  }
};

TEST_F(NetworkListenerTest, AWakeWhileConnectedVerifiesTwentySecondsLaterWithoutSettling) {
  auto& home = mountWith({"svc-a"});
  connectedOn(home, "svc-a");
  // Off the poll's 5 s beat, so the check's timer is alone at its instant.
  advance(1s);
  // The instant of publication is kept so that the probe's delay can be measured from it.
  const MonoTime woke = scheduler().now();
  wake.publish({NetworkWakeReason::woke, Duration(90s)});
  settle();
  EXPECT_TRUE(
      engine->traced("tunnel health: wake, recovery re-armed; checking the tunnel in 20 s"));
  EXPECT_TRUE(home.model().connect._networkCheckTimer.active());
  const auto check = home.model().follow._networkCheck;
  ASSERT_TRUE(check);
  EXPECT_EQ(check->trigger(), "wake");

  // 19 s and then 1 s bracket the 20 s timer: nothing may probe before it, and the probe has to
  // come on the second itself.
  advance(19s);
  EXPECT_TRUE(gProbes.empty());
  advance(1s);
  ASSERT_FALSE(gProbes.empty());
  EXPECT_EQ(gProbes.front() - woke, Duration(20s));  // no settling pause before the probe
  // Once the verdict is in, the check is finished and the page lets go of it, which leaves room
  // for the next event.
  settle();
  EXPECT_TRUE(check->finished());
  EXPECT_FALSE(home.model().follow._networkCheck);
  EXPECT_TRUE(gCalls.skipped.empty());

  // A change while a check waits is not taken: the waiting check stays the only one.
  advance(1s);
  wake.publish({NetworkWakeReason::networkChanged, std::nullopt});
  settle();
  ASSERT_TRUE(home.model().follow._networkCheck);
  const auto waiting = home.model().follow._networkCheck;
  // This change arrives while a check waits. The same pointer afterwards and a trace count of 2,
  // one for the wake and one for the first change, show that it started nothing; a third trace
  // would mean it had been taken.
  wake.publish({NetworkWakeReason::networkChanged, std::nullopt});
  settle();
  EXPECT_EQ(home.model().follow._networkCheck, waiting);
  EXPECT_EQ(checkTraces(), 2);
  advance(20s);
  EXPECT_TRUE(waiting->finished());
}

TEST_F(NetworkListenerTest, ASecondChangeWithin600sOfANetworkChangeReconnectStartsNothing) {
  auto& home = mountWith({"svc-a"});
  connectedOn(home, "svc-a");
  // The watchdog reconnected for a network change (its quick retry already spent).
  auto& watchdog = home._tunnelHealth();
  // The two rounds run at the same instant. The first, for a wake, uses up the quick retry; the
  // second is the reconnect for a network change from which the 600 s are counted.
  ASSERT_TRUE(watchdog.networkChanged("wake"));
  ASSERT_EQ(watchdog.decide(TunnelHealth::dead), TunnelHealthAction::reconnect);
  ASSERT_TRUE(watchdog.networkChanged("network_change"));
  ASSERT_EQ(watchdog.decide(TunnelHealth::dead), TunnelHealthAction::reconnect);

  // 599 s after that reconnect the change is still refused: no timer, no check and no trace.
  advance(599s);
  wake.publish({NetworkWakeReason::networkChanged, std::nullopt});
  settle();
  EXPECT_FALSE(home.model().connect._networkCheckTimer.active());
  EXPECT_FALSE(home.model().follow._networkCheck);
  EXPECT_EQ(checkTraces(), 0);
  // These 30 s do two jobs. They outlast the 20 s a check would have waited, so a hidden one would
  // have probed, and they bring the total to 629 s, past the refusal.
  advance(30s);
  EXPECT_TRUE(gProbes.empty());
  EXPECT_TRUE(gCalls.skipped.empty());

  // The same event as before is now accepted, so only the elapsed time made the difference.
  wake.publish({NetworkWakeReason::networkChanged, std::nullopt});
  settle();
  EXPECT_TRUE(home.model().connect._networkCheckTimer.active());
  EXPECT_EQ(checkTraces(), 1);
}

TEST_F(NetworkListenerTest, AChangeWhileDisconnectedNudgesTheResumeOnlyForARememberedWish) {
  for (const bool wish : {true, false}) {
    SCOPED_TRACE(wish ? "desired VPN" : "no desired VPN");
    VpnDesiredState::resetForTest();
    homeSeams().resumeRandom.replace([] { return 0.5; });  // the nudge's wait unspread
    auto& home = mountWith({"svc-a"});
    if (wish) await(VpnDesiredState::remember("svc-a", VPNProtocolType::wireguard));
    // No resume may be pending before the change, or the check after it could pass because of a
    // timer started by the mounting.
    ASSERT_FALSE(home._autoResume().timerPending());
    wake.publish({NetworkWakeReason::networkChanged, std::nullopt});
    settle();
    EXPECT_EQ(home._autoResume().timerPending(), wish);
    if (wish) {
      EXPECT_EQ(home._autoResume().lastWait(), Duration(kResumeNudgeWait));
    }
    // With or without a remembered wish, a disconnected page has no tunnel to check, so the
    // check's timer stays off.
    EXPECT_FALSE(home.model().connect._networkCheckTimer.active());
    EXPECT_EQ(checkTraces(), 0);
    unmount();
  }
}

TEST_F(NetworkListenerTest, ADisconnectDropsTheWaitingCheck) {
  auto& home = mountWith({"svc-a"});
  connectedOn(home, "svc-a");
  advance(1s);
  wake.publish({NetworkWakeReason::networkChanged, std::nullopt});
  settle();
  ASSERT_TRUE(home.model().follow._networkCheck);
  const auto stopping = home._disconect({});
  ASSERT_TRUE(until([&] { return stopping.done(); }));
  ASSERT_EQ(home.model().connect.connectState, ConnectState::disconnect);
  EXPECT_FALSE(home.model().follow._networkCheck);
  EXPECT_FALSE(home.model().connect._networkCheckTimer.active());
  // 25 s goes past the point at which the dropped check would have fired, so a timer left running
  // would show up as a probe.
  advance(25s);
  EXPECT_TRUE(gProbes.empty());
}

TEST_F(NetworkListenerTest, ACheckThatCannotRunIsFinishedWithItsReason) {
  struct Case {
    const char* reason;
    std::function<void(HomePageState&)> before;  // just before the timer fires
  };
  // The first two cases give the same reason by different routes: a connect in flight while the
  // state still says connected, and the connecting state itself.
  const Case cases[] = {
      {"connecting", [](HomePageState& h) { h.model().connect._connectInFlight = true; }},
      {"connecting",
       [](HomePageState& h) { h.rebuild([&] { h.setConnectState(ConnectState::connecting); }); }},
      {"not_connected",
       [](HomePageState& h) { h.rebuild([&] { h.setConnectState(ConnectState::disconnect); }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    gCalls.skipped.clear();
    gProbes.clear();
    // A new engine for each case keeps traces and tunnel status from the previous round out of
    // this one.
    engine = std::make_shared<FakeHomeEngine>();
    auto& home = mountWith({"svc-a"});
    connectedOn(home, "svc-a");
    // Fixed so that the protocol recorded with the skipped check is known in advance.
    home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
    advance(1s);
    wake.publish({NetworkWakeReason::networkChanged, std::nullopt});
    settle();
    const auto check = home.model().follow._networkCheck;
    ASSERT_TRUE(check);
    // 19.5 s plus 0.5 s make up the 20 s. The page is connected when the check begins and unfit
    // only when the timer fires, which is when the reason is determined.
    advance(19500ms);
    c.before(home);
    advance(500ms);
    settle();
    ASSERT_EQ(gCalls.skipped.size(), 1u);
    EXPECT_EQ(gCalls.skipped[0].first, c.reason);
    EXPECT_EQ(gCalls.skipped[0].second, "wireguard");
    EXPECT_TRUE(check->finished());
    EXPECT_FALSE(home.model().follow._networkCheck);
    EXPECT_TRUE(gProbes.empty());
    home.model().connect._connectInFlight = false;
    unmount();
  }
}

TEST_F(NetworkListenerTest, ACheckAnsweredAfterItsTimerFiredIsNotKeptAndAGonePageSkipsIt) {
  for (const bool stay : {true, false}) {
    SCOPED_TRACE(stay ? "page stays" : "page goes");
    gCalls.skipped.clear();
    gProbes.clear();
    // Holds the answer to the request for a check, so the timer can run out before a check exists.
    gCalls.heldCheck.emplace();
    engine = std::make_shared<FakeHomeEngine>();
    auto& home = mountWith({"svc-a"});
    connectedOn(home, "svc-a");
    advance(1s);
    wake.publish({NetworkWakeReason::woke, Duration(120s)});
    settle();
    EXPECT_FALSE(home.model().follow._networkCheck);  // not answered yet
    advance(20s);
    // The timer has fired with no check to verify. What happens next depends on the late answer
    // and on whether the page is still there.
    EXPECT_FALSE(home.model().connect._networkCheckTimer.active());
    if (!stay) unmount();
    // Built by hand with the event that was published, since the held seam never begins a check of
    // its own.
    auto check = std::make_shared<TunnelNetworkCheck>(
        NetworkWakeEvent{NetworkWakeReason::woke, Duration(120s)});
    gCalls.heldCheck->complete(check);
    gCalls.heldCheck.reset();
    settle();
    if (stay) {
      EXPECT_FALSE(home.model().follow._networkCheck);
      // The page that stayed verifies straight away, as its 20 s have already passed. A page that
      // has gone finishes the check as unmounted and doesn't probe.
      EXPECT_FALSE(gProbes.empty());  // verified at once
      EXPECT_TRUE(gCalls.skipped.empty());
      unmount();
    } else {
      ASSERT_EQ(gCalls.skipped.size(), 1u);
      EXPECT_EQ(gCalls.skipped[0].first, "unmounted");
      EXPECT_TRUE(gProbes.empty());
    }
    // Either way the late check must be finished, so it isn't left open when nobody keeps it.
    EXPECT_TRUE(check->finished());
  }
}

TEST_F(NetworkListenerTest, TheNetworkBackRevalidatesOnlyInTheForegroundWhileSignedIn) {
  struct Case {
    const char* name;
    bool background;
    bool signedIn;
    int reads;
  };
  const Case cases[] = {{"foreground", false, true, 1},
                        {"background", true, true, 0},
                        {"signed out", false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(token("acc-1", "s1"), "refresh-1");
    auto& home = mountWith({"svc-a"});
    const int reads = gServices.reads;
    // A value other than 0 makes the outcome visible: a revalidation sets it to 0, while a refused
    // one leaves the 4.
    home.model().services._ticksSinceRevalidate = 4;
    home.model().lifecycle._inBackground = c.background;
    // Only the token is removed and no account revision is raised, so the account listener doesn't
    // run and the signed-out condition is tested alone.
    if (!c.signedIn) MyAPI::_setAccessToken(std::nullopt);
    home._onNetworkBack();
    if (c.reads) {
      ASSERT_TRUE(until([&] { return gServices.reads - reads == c.reads; }));
    } else {
      drain();  // no read may follow, however long we wait
    }
    EXPECT_EQ(gServices.reads - reads, c.reads);
    EXPECT_EQ(home.model().services._ticksSinceRevalidate, c.reads ? 0 : 4);
    home.model().lifecycle._inBackground = false;
    unmount();
  }
}

}  // namespace
}  // namespace quelvo::testing
