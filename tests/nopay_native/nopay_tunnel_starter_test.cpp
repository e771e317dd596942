/*
 * Starts trial tunnels through the starter on a fake clock and checks how the elapsed time is
 * split between waiting for permission and bringing the tunnel up. The table drives a scripted
 * native object: a row sets its script, starts, moves time step by step with optional events, and
 * compares the whole outcome. The last test instead puts the daemon-backed native object under the
 * starter and answers its start calls by hand, which allows a late answer to cross a newer start.
 */
#include "features/nopay/native/nopay_tunnel_starter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "features/nopay/state/nopay_clock.h"
#include "foundation/scheduler.h"
#include "support/nopay/fake_nopay_native.h"

namespace quelvo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

NopayEnvelope nopayStarterEnvelope() {
  return NopayEnvelope::fromJson({{"payload", "p"}, {"signature", "s"}});
}

// One table row. `script` prepares the fake before the start, so delays and errors are in place
// when the call comes.
struct NopayStarterCase {
  const char* name;
  std::function<void(FakeNopayNative&)> script;
  // Steps of fake time, each followed by an optional event.
  std::vector<std::pair<milliseconds, std::optional<NopayTunnelEvent>>> steps;
  NopayTunnelOutcome expected;
};

// When no prompt event arrives, a long start is itself taken as a prompt: 2400 ms is all tunnel
// time, but 4000 ms splits into 1000 ms of tunnel and 3000 ms of permission. When events do arrive
// they set the split: in a start of 8000 ms with the prompt up from 1000 to 6000, 5000 ms is
// permission and 1000 + 2000 = 3000 ms is tunnel.
TEST(NopayTunnelStarterTest, OutcomesKeepPermissionTimeApartFromTunnelTime) {
  const auto outcome = [](bool ok, int64_t ms, std::optional<std::string> stage,
                          std::optional<std::string> code, std::optional<bool> granted,
                          int64_t waitMs) {
    NopayTunnelOutcome o;
    o.ok = ok;
    o.tunnelMs = ms;
    o.errStage = std::move(stage);
    o.errCode = std::move(code);
    o.granted = granted;
    o.permissionWait = milliseconds(waitMs);
    return o;
  };
  const NopayStarterCase cases[] = {
      {"quick start",
       [](auto& n) { n.startDelay = milliseconds(2400); },
       {{milliseconds(2400), std::nullopt}},
       outcome(true, 2400, {}, {}, {}, 0)},
      {"slow start counts as a prompt",
       [](auto& n) { n.startDelay = milliseconds(4000); },
       {{milliseconds(4000), std::nullopt}},
       outcome(true, 1000, {}, {}, true, 3000)},
      {"denied",
       [](auto& n) {
         // All 700 ms before the denial are permission time, so the tunnel time is 0.
         n.startDelay = milliseconds(700);
         n.startError = "permission_denied";
       },
       {{milliseconds(700), std::nullopt}},
       outcome(false, 0, "permission", "os_denied", false, 700)},
      {"system extension",
       [](auto& n) { n.startError = "SYSTEM_EXTENSION_APP_LOCATION"; },
       {},
       outcome(false, 0, "tunnel_start", "sysext_location", {}, 0)},
      {"other refusal",
       [](auto& n) { n.startError = "unsupported"; },
       {},
       outcome(false, 0, "tunnel_start", "unsupported", {}, 0)},
      {"prompt shown and answered",
       [](auto& n) { n.startDelay = milliseconds(8000); },
       {{milliseconds(1000), NopayTunnelPermission{true}},
        {milliseconds(5000), NopayTunnelPermission{false}},
        {milliseconds(2000), std::nullopt}},
       outcome(true, 3000, {}, {}, true, 5000)},
      {"never connected",
       [](auto& n) {
         // Both flags are cleared so that neither the start nor a later state query reports a
         // connection. The 12 s given to the starter then run out in the "handshake" stage, while
         // a start that itself outlasts 120 s fails in "tunnel_start".
         n.connectedOnStart = false;
         n.state.connected = false;
       },
       {{milliseconds(12000), std::nullopt}},
       outcome(false, 12000, "handshake", "timeout", {}, 0)},
      {"state query fails after a good start",
       [](auto& n) { n.stateError = "daemon_timeout"; },
       {},
       outcome(true, 0, {}, {}, {}, 0)},
      {"start past its limit",
       [](auto& n) { n.startDelay = seconds(130); },
       {{seconds(120), std::nullopt}},
       outcome(false, 120000, "tunnel_start", "timeout", {}, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clock, fake and starter are new for each row, so no timer or subscription reaches the next
    // one.
    ScopedFakeScheduler clock;
    NopayClock nopayClock;
    FakeNopayNative native;
    c.script(native);
    NativeNopayTunnelStarter starter(native, nopayClock);
    Task<NopayTunnelOutcome> started =
        starter.start(nopayStarterEnvelope(), NopayMode::single, seconds(12));
    // Lets the start run up to its first wait before time moves. Rows without steps get no further
    // push than this and the one after the loop.
    clock.runUntilIdle();
    for (const auto& [step, event] : c.steps) {
      // Time moves first and the event follows, so an event in the table happens at the end of its
      // step.
      clock.advance(step);
      if (event) native.emit(*event);
    }
    clock.runUntilIdle();
    ASSERT_TRUE(started.done());
    const NopayTunnelOutcome got = started.get();
    EXPECT_EQ(got.ok, c.expected.ok);
    EXPECT_EQ(got.tunnelMs, c.expected.tunnelMs);
    EXPECT_EQ(got.errStage, c.expected.errStage);
    EXPECT_EQ(got.errCode, c.expected.errCode);
    EXPECT_EQ(got.granted, c.expected.granted);
    EXPECT_EQ(got.permissionWait, c.expected.permissionWait);
    EXPECT_EQ(native.starts, 1);
    EXPECT_EQ(native.envelopes[0], nopayStarterEnvelope().toJsonString());
    EXPECT_FALSE(native.listened());  // the subscription ended with the call
  }
}

TEST(NopayTunnelStarterTest, StopSwallowsErrors) {
  ScopedFakeScheduler clock;
  NopayClock nopayClock;
  FakeNopayNative native;
  native.stopError = "unsupported";
  NativeNopayTunnelStarter starter(native, nopayClock);
  Task<void> stop = starter.stop();
  clock.runUntilIdle();
  ASSERT_TRUE(stop.done());
  // The native stop did fail; the starter's task must finish normally all the same.
  EXPECT_NO_THROW(stop.get());
  EXPECT_EQ(native.stops, 1);
}

TEST(NopayTunnelStarterTest, AStartAnsweredAfterTheLimitDoesNotConnectTheNextStart) {
  ScopedFakeScheduler clock;
  NopayClock nopayClock;
  std::vector<Completer<NopayJson>> starts;
  // Start calls are held until the test completes them, in the order they were made. Every other
  // method is answered at once with an active but unconnected state, so only a start's answer
  // could report a connection.
  NopayDaemonCall call = [&](std::string method, std::optional<NopayOrderedJson>,
                             std::optional<Duration>) -> Task<NopayJson> {
    if (method == "trial_start") {
      starts.emplace_back();
      return starts.back().future();
    }
    return readyTask(NopayJson{{"active", true}, {"connected", false}});
  };
  DaemonNopayNative native(nopayClock, call);
  NativeNopayTunnelStarter starter(native, nopayClock);

  Task<NopayTunnelOutcome> first =
      starter.start(nopayStarterEnvelope(), NopayMode::single, seconds(12));
  // The start's own 120 s limit ends the first attempt while its call is still unanswered.
  clock.advance(seconds(120));
  ASSERT_TRUE(first.done());
  EXPECT_EQ(first.get().errCode, "timeout");

  Task<NopayTunnelOutcome> second =
      starter.start(nopayStarterEnvelope(), NopayMode::single, seconds(12));
  ASSERT_EQ(starts.size(), 2u);
  starts[0].complete(NopayJson{{"connected", true}});  // the late answer of the first start
  starts[1].complete(NopayJson{{"connected", false}});
  clock.runUntilIdle();
  // If the late answer counted for the second start, this task would already be done and
  // successful.
  EXPECT_FALSE(second.done());
  // The second start gets its full 12 s and then fails in the handshake, as its own answer said.
  clock.advance(seconds(12));
  ASSERT_TRUE(second.done());
  EXPECT_EQ(second.get().errStage, "handshake");
}

}  // namespace
}  // namespace quelvo::testing
