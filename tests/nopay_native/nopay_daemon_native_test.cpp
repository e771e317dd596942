/*
 * Runs the daemon-backed trial tunnel and its key provider against a fake daemon on a socket of
 * its own. The fixture points the environment at that socket, and its helpers pump the main loop
 * and the fake clock together, because replies arrive by real I/O while polls and time-outs run on
 * fake time. The tests look at three things: the requests the fake received, the events listeners
 * got, and the code a failed task carries. The plain tests at the end check parsing only and use
 * no daemon.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fakes/fake_daemon.h"
#include "features/nopay/native/nopay_keys.h"
#include "features/nopay/native/nopay_native.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/daemon_transport.h"
#include "support/daemon_calls.h"

namespace quelvo {
namespace {

using fakes::DaemonAnswer;
using std::chrono::seconds;

// Every test gets a fresh fake daemon, and the process-wide state it touches is put back
// afterwards. The members are already built when the constructor's body sets the environment
// variable, so the native object must not depend on the socket path at construction.
class NopayDaemonNativeTest : public ::testing::Test {
 protected:
  NopayDaemonNativeTest() : daemon(fakes::FakeDaemon::started()) {
    // The value is copied into a string at once, since the pointer from getenv may no longer be
    // valid after the setenv below.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
    // Presence is reset once the variable names the fake, and again on the way out, so that
    // nothing learned about one daemon carries over to the next test.
    DaemonPresence::resetForTest();
  }
  ~NopayDaemonNativeTest() override {
    DaemonPresence::resetForTest();
    daemon.reset();
    // An unset variable and one set to some value are restored differently, which is why the saved
    // value is optional.
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }

  template <class T>
  bool finish(const Task<T>& task) {
    // Due work on the fake clock runs on every turn, but time itself does not move. A task that
    // waits for a timer needs an explicit `clock.advance` before it can finish here.
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    });
  }
  template <class T>
  static std::string codeOf(const Task<T>& task) {
    // Reading the result rethrows the task's failure. Only the native exception is turned into its
    // code; another type escapes and fails the test. Call it on a finished task.
    try {
      task.get();
      return "ok";
    } catch (const NopayNativeException& e) {
      return e.code();
    }
  }

  // Declared first, so the fake scheduler is in place before the clock and the native object are
  // built and goes away after them.
  ScopedFakeScheduler clock;
  NopayClock nopayClock;
  std::unique_ptr<fakes::FakeDaemon> daemon;
  DaemonNopayNative native{nopayClock};
  std::vector<NopayTunnelEvent> events;
  testing::DaemonCallCount daemonCalls;
  Subscription listenAll() {
    // Listening lasts as long as the returned subscription, so the caller has to keep it in a
    // variable. The events land in `events` in the order they were sent.
    return native.events().listen([this](const NopayTunnelEvent& e) { events.push_back(e); });
  }

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(NopayDaemonNativeTest, StartSendsItsFiveParametersInOrderAndReportsConnected) {
  Subscription listening = listenAll();
  Task<void> start =
      native.startTrial(std::nullopt, R"({"payload":"p","signature":"s"})", NopayMode::pair);
  ASSERT_TRUE(finish(start));
  EXPECT_EQ(codeOf(start), "ok");
  const auto sent = daemon->requests("trial_start");
  ASSERT_EQ(sent.size(), 1u);
  const auto& line = sent[0].line;
  // The positions are taken from the raw request line, because a parsed object could hide the
  // order of the keys. The absent deadline must be written as an explicit null.
  const size_t order[] = {line.find("\"envelope_json\""), line.find("\"deadline_ms\":null"),
                          line.find("\"server_now_ms\""), line.find("\"mode\":\"pair\""),
                          line.find("\"no_reconnect\":true")};
  for (size_t i = 0; i < 5; ++i) {
    // A missing key gives npos, the largest possible position, which would pass the order check as
    // "later"; hence this check comes first.
    ASSERT_NE(order[i], std::string::npos) << line;
    if (i > 0) {
      EXPECT_LT(order[i - 1], order[i]) << line;
    }
  }
  // The connected event may arrive after the start's own reply, so the loop is pumped until it
  // shows up.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return std::find(events.begin(), events.end(),
                     NopayTunnelEvent(NopayTunnelStateChanged{true})) != events.end();
  }));
}

TEST_F(NopayDaemonNativeTest, OnlyAHigherStopCountByTheDaemonIsASelfStop) {
  // Listening polls once at once; its answer sets the first baseline (no stops yet).
  Subscription listening = listenAll();
  // The first poll has to be over before the answers are scripted, or it could use up the first of
  // them.
  ASSERT_TRUE(runMainLoopUntil([&] { return events.size() == 1; }));
  events.clear();
  daemon->onSequence(
      "trial_state",
      {DaemonAnswer::ok({{"active", true}, {"connected", true}, {"stops", 3}}),
       DaemonAnswer::ok({{"stops", 4}, {"stopped_by", "daemon"}}),
       DaemonAnswer::ok({{"stops", 5}, {"stopped_by", "user"}}), DaemonAnswer::ok({{"stops", 6}})});
  const auto selfStops = [&] {
    return std::count(events.begin(), events.end(),
                      NopayTunnelEvent(NopayTunnelSelfStopped{0, "daemon"}));
  };
  for (int i = 0; i < 3; ++i) {
    Task<NopayTunnelState> state = native.trialState();
    ASSERT_TRUE(finish(state));
    // The rise from 0 to 3 names nobody and does not count. The rise from 3 to 4 names the daemon
    // and gives the one event. The rise from 4 to 5 names the user, so the total stays at 1.
    EXPECT_EQ(selfStops(), i == 0 ? 0 : 1) << i;
  }
  // A stop of our own moves the baseline: the same count afterwards is no self-stop.
  daemon->on("trial_stop", DaemonAnswer::ok({{"stops", 6}}));
  // The baseline stands at 5 here. Had the stop's reply not raised it to 6, the next state, 6 by
  // the daemon, would look like a second self-stop.
  Task<void> stop = native.stopTrial();
  ASSERT_TRUE(finish(stop));
  daemon->on("trial_state", DaemonAnswer::ok({{"stops", 6}, {"stopped_by", "daemon"}}));
  Task<NopayTunnelState> after = native.trialState();
  ASSERT_TRUE(finish(after));
  EXPECT_EQ(selfStops(), 1);
}

TEST_F(NopayDaemonNativeTest, AStartConnectsAtALaterPollAndAPassedDeadlineIsTheDaemonsStop) {
  fakes::TrialScript script;
  script.connectedAtStart = false;
  script.connectAfterPolls = 2;
  daemon->setTrialScript(script);
  Subscription listening = listenAll();
  Task<void> start = native.startTrial(std::nullopt, "{}", NopayMode::single);
  ASSERT_TRUE(finish(start));
  ASSERT_EQ(codeOf(start), "ok");
  const NopayTunnelEvent connected = NopayTunnelStateChanged{true};
  // The start has succeeded although the tunnel is not up yet, so success alone must not be
  // reported as connected.
  EXPECT_EQ(std::count(events.begin(), events.end(), connected), 0);
  // Each second fires one poll. Waiting for a single pending timer means that poll's call has
  // ended and the next is scheduled, so two turns are two complete polls.
  for (int i = 0; i < 2; ++i) {
    clock.advance(seconds(1));
    ASSERT_TRUE(runMainLoopUntil([&] { return clock.pendingTimers() == 1; }));
  }
  ASSERT_TRUE(
      runMainLoopUntil([&] { return std::count(events.begin(), events.end(), connected) == 1; }));

  // A deadline already passed: the daemon stops the tunnel itself and says so.
  Task<void> deadline = native.setTrialDeadline(1000);
  ASSERT_TRUE(finish(deadline));
  EXPECT_EQ(std::count(events.begin(), events.end(),
                       NopayTunnelEvent(NopayTunnelSelfStopped{0, "daemon"})),
            1);
  EXPECT_EQ(daemon->trialState()["stopped_by"], "daemon");
}

// The daemon also pushes status events; the trial still asks "trial_state" on its own 1 s beat.
TEST_F(NopayDaemonNativeTest, ThePollRunsOnceASecondWhileSomebodyListens) {
  // Nobody listens yet, so three seconds must bring no request. Waiting for idle first keeps the
  // empty list from meaning merely that a request was still on its way.
  clock.advance(seconds(3));
  ASSERT_TRUE(daemonCalls.waitIdle(clock, *daemon));  // a poll those seconds started has its reply
  EXPECT_TRUE(daemon->requests("trial_state").empty());
  {
    Subscription listening = listenAll();
    // A poll is done when only the poll timer is left (its call's time-out timer is gone).
    const auto polled = [&](size_t n) {
      return runMainLoopUntil([&] {
        return daemon->requests("trial_state").size() == n && clock.pendingTimers() == 1;
      });
    };
    ASSERT_TRUE(polled(1));
    for (size_t n = 2; n <= 3; ++n) {
      clock.advance(seconds(1));
      ASSERT_TRUE(polled(n));
    }
    // The first poll sent the state once; an unchanged state sends nothing more.
    EXPECT_EQ(events.size(), 1u);
  }
  // The subscription ended with the block above, so the count stays at the three polls made inside
  // it.
  clock.advance(seconds(3));
  ASSERT_TRUE(daemonCalls.waitIdle(clock, *daemon));
  EXPECT_EQ(daemon->requests("trial_state").size(), 3u);
}

// Both an unknown method and a version mismatch are reported as "unsupported". A refusal without a
// code becomes "other", and a code such as "busy" passes through unchanged.
TEST_F(NopayDaemonNativeTest, RefusalsMapToTheTrialsCodes) {
  struct Case {
    DaemonAnswer answer;
    const char* code;
  };
  const Case cases[] = {
      {DaemonAnswer::error("unknown_method", "unknown method trial_state"), "unsupported"},
      {DaemonAnswer::error("version_mismatch", "old"), "unsupported"},
      {DaemonAnswer::raw({{"ok", false}}), "other"},
      {DaemonAnswer::error("busy", "later"), "busy"},
  };
  for (const auto& c : cases) {
    daemon->on("trial_state", c.answer);
    Task<NopayTunnelState> state = native.trialState();
    ASSERT_TRUE(finish(state));
    EXPECT_EQ(codeOf(state), c.code);
  }
}

TEST_F(NopayDaemonNativeTest, AnUntrustedPeerGetsNoEnvelope) {
  unsetenv(kDaemonSocketEnv);
  const std::string fakePath = daemon->socketPath();
  // The connector ignores the path it is given and goes to the fake, and the credentials below
  // report user id 1000 instead of root's 0. The connection itself thus works, and only the peer's
  // identity can stop the start.
  ScopedDaemonConnector toFake(
      [fakePath](const std::string&, GCancellable* c) { return connectDaemonSocket(fakePath, c); });
  ScopedDaemonPeerCredentials notRoot(
      [](GSocketConnection*) { return std::optional<uint32_t>(1000); });
  // The count is taken before the start, so that a connection made by it shows as an increase.
  const size_t initial = daemon->connectionCount();
  Task<void> start = native.startTrial(std::nullopt, "{}", NopayMode::single);
  ASSERT_TRUE(finish(start));
  EXPECT_EQ(codeOf(start), "unsupported");
  // The refused peer did connect; the fake may accept it only after the client gave up.
  ASSERT_TRUE(runMainLoopUntil([&] { return daemon->connectionCount() > initial; }));
  EXPECT_TRUE(daemon->requests("trial_start").empty());
}

TEST_F(NopayDaemonNativeTest, KeysComeFromTheDaemonAndMalformedOnesAreRefused) {
  DaemonNopayKeyProvider keys(nopayDaemonCall());
  Task<NopayTestKey> current = keys.current();
  ASSERT_TRUE(finish(current));
  ASSERT_EQ(codeOf(current), "ok");
  Task<NopayTestKey> rotated = keys.rotate();
  ASSERT_TRUE(finish(rotated));
  ASSERT_EQ(codeOf(rotated), "ok");
  EXPECT_NE(current.get(), rotated.get());
  EXPECT_TRUE(rotated.get().publicKey.starts_with("ssh-ed25519 "));
  const auto sent = daemon->requests("trial_key");
  ASSERT_EQ(sent.size(), 2u);
  // Asking for the current key sends no parameters at all, not an empty object; only a rotation
  // carries some.
  EXPECT_FALSE(sent[0].hasParams);
  EXPECT_EQ(sent[1].params, nlohmann::json({{"rotate", true}}));

  // Each mode makes the fake hand out a key in a different unusable form, and all three must end
  // in the same code.
  for (const char* mode : {"bare", "rsa", "no_id"}) {
    SCOPED_TRACE(mode);
    fakes::TrialScript script;
    script.keyMode = mode;
    daemon->setTrialScript(script);
    Task<NopayTestKey> bad = keys.current();
    ASSERT_TRUE(finish(bad));
    EXPECT_EQ(codeOf(bad), "key_invalid");
  }
  // Keys with the same first field still differ when their public keys do.
  EXPECT_NE((NopayTestKey{"a", "ssh-ed25519 X"}), (NopayTestKey{"a", "ssh-ed25519 Y"}));
}

TEST_F(NopayDaemonNativeTest, TheDesktopsPartsAreTheDaemonsTunnelAndKey) {
  const NopayPlatformParts parts = NopayPlatformParts::of(nopayClock);
  EXPECT_EQ(parts.platform, "linux");
  EXPECT_TRUE(parts.machineId);
  EXPECT_EQ(parts.storeName, "");
  ASSERT_TRUE(std::dynamic_pointer_cast<DaemonNopayNative>(parts.native));
  ASSERT_TRUE(std::dynamic_pointer_cast<DaemonNopayKeyProvider>(parts.keys));
  Task<NopayTestKey> key = parts.keys->current();
  ASSERT_TRUE(finish(key));
  EXPECT_EQ(codeOf(key), "ok");
  // Exactly one request means that putting the parts together asks for no key; the one seen comes
  // from the call above.
  EXPECT_EQ(daemon->requests("trial_key").size(), 1u);
}

TEST(NopayNativeExceptionTest, OsCodeComesFromTheDetailsElseTheMessage) {
  struct Case {
    std::optional<NopayJson> details;
    std::optional<std::string> message;
    std::optional<int32_t> code;
  };
  // The details win if they hold a number that fits 32 bits. 3000000000 is above 2147483647, so
  // that row falls back to its message, "8". The details may also be the bare number. A message
  // counts only when the whole text is a number: "+42" gives 42, "42 failed" gives nothing.
  const Case cases[] = {
      {NopayJson{{"os_code", "13"}}, "x", 13},
      {NopayJson{{"os_code", "1234567890123"}}, "7", 7},
      {NopayJson{{"os_code", 3000000000LL}}, "8", 8},
      {NopayJson(-5), std::nullopt, -5},
      {std::nullopt, "42", 42},
      {std::nullopt, "+42", 42},
      {std::nullopt, "-1", -1},
      {std::nullopt, "42 failed", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NopayNativeException("other", c.message, c.details).osCode(), c.code)
        << (c.details ? c.details->dump() : "none");
  }
}

TEST(NopayTunnelStateTest, FlagsCountOnlyWhenExactlyTrue) {
  // "connected" is ignored while the trial is not active. An empty name and a time of 0 both read
  // as no stop, and 12.7 is cut to 12.
  EXPECT_EQ(DaemonNopayNative::stateOf({{"active", false}, {"connected", true}}),
            (NopayTunnelState{false, false, std::nullopt, std::nullopt}));
  EXPECT_EQ(
      DaemonNopayNative::stateOf({{"active", "true"}, {"stopped_by", ""}, {"stopped_at_ms", 0}}),
      (NopayTunnelState{false, false, std::nullopt, std::nullopt}));
  EXPECT_EQ(DaemonNopayNative::stateOf({{"active", true},
                                        {"connected", true},
                                        {"stopped_by", "daemon"},
                                        {"stopped_at_ms", 12.7}}),
            (NopayTunnelState{true, true, std::string("daemon"), 12}));
}

}  // namespace
}  // namespace quelvo
