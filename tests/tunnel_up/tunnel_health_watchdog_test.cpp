/*
 * Checks how the watchdog turns tunnel verdicts into a reconnect, a wait or nothing, and how it
 * reaches a verdict by probing. decide() is fed verdicts by hand to follow the retry schedule,
 * while inspect() runs with fake probes to follow its pauses and the cases in which it answers
 * unknown. Sessions, user connects, recoveries and network changes act on the same watchdog and
 * alter what the next verdict gives. Time comes from a fake scheduler, so each wait passes just
 * when a test advances the clock.
 */
#include "services/my_vpn/watch/tunnel_health_watchdog.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/scheduler.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

class TunnelHealthWatchdogTest : public ::testing::Test {
 protected:
  // The four callbacks read the fixture's fields at the moment they are called, so a test can
  // change an answer while an inspection is waiting. The watchdog is declared after these fields
  // and the clock, so it is built after them and destroyed before them.
  TunnelHealthWatchdogTest()
      : watchdog([this] { return probe(traffic, trafficCalls); },
                 [this] { return probe(online, networkCalls); }, [this] { return connected; },
                 [this] { return busy; }) {}

  // An answer; none throws.
  static Task<bool> probe(std::optional<bool> answer, int& calls) {
    // Counted before the throw, so a broken probe counts as a call too. This is no coroutine: the
    // exception leaves the call itself instead of being kept in the returned task.
    ++calls;
    if (!answer) throw std::runtime_error("probe broke");
    return readyTask(*answer);
  }

  // Applies one step and answers what it gave.
  std::string apply(const std::string& op) {
    if (op == "alive" || op == "dead" || op == "unknown") {
      const TunnelHealth h = op == "alive"  ? TunnelHealth::alive
                             : op == "dead" ? TunnelHealth::dead
                                            : TunnelHealth::unknown;
      return std::string(wireName(watchdog.decide(h)));
    }
    // The step's name is handed over as the reason, which is why reason() later reads wake after a
    // reconnect that a wake-up brought about.
    if (op == "wake" || op == "network_change") return watchdog.networkChanged(op) ? "yes" : "no";
    if (op == "recovery") return watchdog.beginRecovery() ? "yes" : "no";
    if (op == "session") watchdog.sessionStarted();
    if (op == "user") watchdog.userConnected();
    return "";
  }

  ScopedFakeScheduler clock;
  std::optional<bool> traffic = false;
  std::optional<bool> online = true;
  bool connected = true;
  bool busy = false;
  int trafficCalls = 0;
  int networkCalls = 0;
  TunnelHealthWatchdog watchdog;
};

TEST_F(TunnelHealthWatchdogTest, TheDecisionsOfADeadTunnelOverTime) {
  struct Step {
    int waitS;  // before the step
    const char* op;
    const char* gives;
    const char* reason;              // after the step
    std::optional<int> nextRetryIn;  // after the step, from now
  };
  // The first dead verdict reconnects at once, the second sets a retry 120 s ahead. After 60 + 61
  // = 121 s that retry is due, and the next ones follow 300, 900 and then 1800 s apart. The
  // reconnect after the wake-up leaves this schedule alone. At 599 s after the wake-up a further
  // change is refused, at 601 s it is taken.
  const Step steps[] = {
      {0, "dead", "reconnect", "dead", std::nullopt},
      {0, "dead", "give_up", "dead", 120},
      {60, "dead", "give_up", "dead", 60},
      {61, "dead", "reconnect", "backoff", 300},
      {300, "dead", "reconnect", "backoff", 900},
      {900, "dead", "reconnect", "backoff", 1800},
      {1800, "dead", "reconnect", "backoff", 1800},
      {1800, "dead", "reconnect", "backoff", 1800},
      {0, "unknown", "none", "backoff", 1800},
      // A wake-up is taken even while backing off, and no second change within 600 s.
      {0, "wake", "yes", "backoff", 1800},
      {0, "network_change", "no", "backoff", 1800},
      {0, "dead", "reconnect", "wake", 1800},
      {599, "network_change", "no", "wake", 1201},
      {2, "network_change", "yes", "wake", 1199},
      {0, "alive", "none", "wake", std::nullopt},
      // The pending change of before the alive verdict is gone; the immediate retry is free.
      {0, "dead", "reconnect", "dead", std::nullopt},
      // A recovery's own session keeps the schedule, a later session starts afresh.
      {0, "recovery", "yes", "dead", std::nullopt},
      {0, "session", "", "dead", std::nullopt},
      {0, "dead", "give_up", "dead", 120},
      {0, "session", "", "dead", std::nullopt},
      {0, "dead", "reconnect", "dead", std::nullopt},
  };
  int index = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++) + ": " + step.op);
    clock.advance(seconds(step.waitS));
    EXPECT_EQ(apply(step.op), step.gives);
    EXPECT_EQ(watchdog.reason(), step.reason);
    const auto next = watchdog.nextRetryAt();
    EXPECT_EQ(next.has_value(), step.nextRetryIn.has_value());
    // The line above already fails when just one side has a time; this condition keeps the empty
    // one from being read.
    if (next && step.nextRetryIn) {
      EXPECT_EQ(*next - clock.now(), seconds(*step.nextRetryIn));
    }
  }
}

// An alive verdict frees the immediate reconnect again, but there are six of them per user
// connect. The seventh dead verdict therefore waits 120 s, although the tunnel was alive just
// before. A user connect restores the six and removes the waiting retry.
TEST_F(TunnelHealthWatchdogTest, SixImmediateReconnectsPerUserConnectThenOnlyBackOff) {
  for (int cycle = 0; cycle < 6; ++cycle) {
    EXPECT_EQ(apply("dead"), "reconnect") << cycle;
    EXPECT_EQ(apply("alive"), "none");
  }
  EXPECT_EQ(apply("dead"), "give_up");
  EXPECT_EQ(*watchdog.nextRetryAt() - clock.now(), 120s);
  apply("user");
  EXPECT_EQ(apply("dead"), "reconnect");
  EXPECT_FALSE(watchdog.nextRetryAt());
}

TEST_F(TunnelHealthWatchdogTest, AnInspectionSettlesProbesTwiceThenAsksForANetwork) {
  const struct {
    const char* name;
    std::optional<bool> traffic;
    std::optional<bool> online;
    TunnelHealth health;
    int trafficCalls;
    int networkCalls;
  } cases[] = {
      {"traffic flows", true, true, TunnelHealth::alive, 1, 0},
      {"no traffic, online", false, true, TunnelHealth::dead, 2, 1},
      {"no traffic, offline", false, false, TunnelHealth::unknown, 2, 1},
      {"no traffic, the network probe throws", false, std::nullopt, TunnelHealth::dead, 2, 1},
      {"the traffic probe throws", std::nullopt, true, TunnelHealth::dead, 2, 1},
  };
  // A dead result takes 5 s: 2 s to settle, a probe, 3 s of pause, a second probe and then one
  // question about the network. Only a clear offline answer turns it into unknown; a probe that
  // throws counts as no traffic, and a network probe that throws does not excuse the tunnel.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    traffic = c.traffic;
    online = c.online;
    trafficCalls = networkCalls = 0;
    // A new session for each case, so the inspection of the case before does not stand in the way.
    apply("session");
    Task<TunnelHealth> inspecting = watchdog.inspect();
    clock.advance(1999ms);
    EXPECT_EQ(trafficCalls, 0) << "settles 2 s first";
    clock.advance(1ms);
    clock.advance(3s);  // the pause after a failed probe
    ASSERT_TRUE(inspecting.done());
    EXPECT_EQ(inspecting.get(), c.health);
    EXPECT_EQ(trafficCalls, c.trafficCalls);
    EXPECT_EQ(networkCalls, c.networkCalls);
  }
}

TEST_F(TunnelHealthWatchdogTest, ABusyOrOvertakenInspectionAnswersUnknown) {
  busy = true;
  // Passing false leaves out the 2 s of settling; a busy controller gets its answer at once and
  // without a probe.
  Task<TunnelHealth> whileBusy = watchdog.inspect(false);
  ASSERT_TRUE(whileBusy.done());
  EXPECT_EQ(whileBusy.get(), TunnelHealth::unknown);
  EXPECT_EQ(trafficCalls, 0);

  busy = false;
  Task<TunnelHealth> first = watchdog.inspect();
  Task<TunnelHealth> second = watchdog.inspect();
  ASSERT_TRUE(second.done()) << "one inspection per session";
  EXPECT_EQ(second.get(), TunnelHealth::unknown);
  // The first inspection is still settling. When it wakes it finds another session than the one it
  // began in and ends before its first probe, so the count stays 0.
  apply("session");  // the tunnel changed under the first
  clock.advance(2s);
  ASSERT_TRUE(first.done());
  EXPECT_EQ(first.get(), TunnelHealth::unknown);
  EXPECT_EQ(trafficCalls, 0);

  // Between probes the tunnel stopped showing as connected.
  Task<TunnelHealth> third = watchdog.inspect(false);
  // The first probe has already run inside the call. It found no traffic, so the inspection now
  // sits in its 3 s pause and checks the connection again before a second probe.
  EXPECT_EQ(trafficCalls, 1);
  connected = false;
  clock.advance(3s);
  ASSERT_TRUE(third.done());
  EXPECT_EQ(third.get(), TunnelHealth::unknown);
  EXPECT_EQ(trafficCalls, 1);
}

// The wire form is the one sent out, in snake case and without the type's name; toString keeps the
// type and the spelling of the code.
TEST(TunnelHealthNames, TextAndWireForms) {
  EXPECT_EQ(toString(TunnelHealth::dead), "TunnelHealth.dead");
  EXPECT_EQ(toString(TunnelHealthAction::giveUp), "TunnelHealthAction.giveUp");
  EXPECT_EQ(wireName(TunnelHealthAction::giveUp), "give_up");
}

}  // namespace
}  // namespace quelvo
