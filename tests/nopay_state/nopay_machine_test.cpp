/*
 * Checks the trial state machine, whose functions take a state, an event and the current server
 * time and return the next state. The helpers build states and server replies from JSON, and the
 * tests feed them through connects, status replies, confirmations, errors and clock ticks. As the
 * input state is left as it was, one state can serve as the start of several cases. An event that
 * does not apply must return a state equal to the one given.
 */
#include "features/nopay/state/nopay_machine.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using nlohmann::json;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// All times are offsets from this instant. The expiry of 20:00:00 used in several replies lies
// 1,600 s before it, so those replies carry an expiry already past.
const ServerTime kT0 = ServerTime(seconds(1'780'000'000));
ServerTime t(int64_t s) { return kT0 + seconds(s); }

TrialStatus status(const char* body) { return TrialStatus::fromJson(json::parse(body)); }

// The request id tells the two kinds apart: "prep" for a prepared connect, "req" for a plain one.
NopayConnect connect(bool prepared = false, int64_t lease = 90) {
  json j = {{"request_id", prepared ? "prep" : "req"},
            {"envelope", {{"payload", "p"}, {"signature", "s"}}},
            {"prepared", prepared},
            {"lease_s", lease}};
  return NopayConnect::fromJson(j);
}

// The deadline goes through its text form, so it is parsed just as a server reply would be.
NopayState started(std::optional<int64_t> startDeadline = std::nullopt) {
  json start = {{"trial_id", 42}, {"trial_secret", "s"}, {"flow", "B"}};
  if (startDeadline) start["start_expires_at"] = nopayTimeString(t(*startDeadline));
  return NopayMachine::onStarted(NopayStart::fromJson(start));
}

// Sets the phase and expiry by hand instead of passing through a connect, so the state holds no
// connect request or lease start.
NopayState active(int64_t expiresIn) {
  NopayState s = started();
  s.phase = NopayPhase::active;
  s.expiresAt = t(expiresIn);
  return s;
}

// An update has two levels of absence: a field left alone keeps the old value, while a field set
// to an empty optional clears it.
TEST(NopayState, InitialCopyWithAndText) {
  EXPECT_EQ(&NopayState::initial(), &NopayState::initial());
  EXPECT_EQ(NopayState::initial().leaseSeconds, 90);
  const NopayState s = active(600);
  NopayStateUpdate keep;
  EXPECT_EQ(s.copyWith(keep), s);
  NopayStateUpdate clear;
  // The inner type must be spelled out; assigning std::nullopt here would mean "keep" and leave
  // the expiry in place.
  clear.expiresAt = std::optional<ServerTime>();
  EXPECT_FALSE(s.copyWith(clear).expiresAt);
  EXPECT_EQ(s.copyWith(clear).trialId, 42);
  EXPECT_EQ(NopayMachine::onLocalEnd(s, NopayEndReason::trafficCap, t(1)).toString(),
            "NopayState(ended trial=42 session=1 expires=" + nopayTimeString(t(600)) +
                " ended=trafficCap)");
  EXPECT_EQ(NopayState::initial().toString(),
            "NopayState(none trial=null session=1 expires=null ended=null)");
}

// A plain connect is taken from started, from connecting, and from ended when a bonus is
// available. A prepared one is taken from started alone and leaves the phase there, merely storing
// its request id.
TEST(NopayMachine, ConnectsByPhase) {
  struct Case {
    const char* name;
    NopayState state;
    bool prepared;
    NopayPhase phase;
    bool taken;
  };
  // The end is dated t(5), which is what the bonus window is measured from further down.
  NopayState ended = NopayMachine::onLocalEnd(active(10), NopayEndReason::stopped, t(5));
  NopayState bonus = ended;
  bonus.status = status(R"({"bonus_available": true})");
  const Case cases[] = {
      {"plain from started", started(), false, NopayPhase::connecting, true},
      {"plain from connecting", NopayMachine::onConnectIssued(started(), connect(), t(0)), false,
       NopayPhase::connecting, true},
      {"prepared from started", started(), true, NopayPhase::started, true},
      {"prepared from connecting", NopayMachine::onConnectIssued(started(), connect(), t(0)), true,
       NopayPhase::connecting, false},
      {"plain while active", active(100), false, NopayPhase::active, false},
      {"plain when ended without bonus", ended, false, NopayPhase::ended, false},
      {"bonus session", bonus, false, NopayPhase::connecting, true},
  };
  for (const auto& c : cases) {
    const NopayState next = NopayMachine::onConnectIssued(c.state, connect(c.prepared, 30), t(10));
    EXPECT_EQ(next.phase, c.phase) << c.name;
    if (!c.taken) {
      // Comparing whole states shows that a refused connect does not even store its lease of 30 s.
      EXPECT_EQ(next, c.state) << c.name;
      continue;
    }
    EXPECT_EQ(next.leaseSeconds, 30) << c.name;
    if (c.prepared) {
      EXPECT_EQ(next.preparedRequestId, "prep") << c.name;
    } else {
      EXPECT_EQ(next.connectRequestId, "req") << c.name;
      EXPECT_EQ(next.connectIssuedAt, t(10)) << c.name;
      EXPECT_FALSE(next.preparedRequestId) << c.name;
    }
  }
  // The bonus session counts as number 2 and drops the end and expiry of the first. Exactly 86,400
  // s after the end the window is already shut, so the same connect leaves the phase at ended.
  const NopayState b = NopayMachine::onConnectIssued(bonus, connect(), t(10));
  EXPECT_EQ(b.sessionNo, 2);
  EXPECT_FALSE(b.endedAt || b.endReason || b.expiresAt);
  // The bonus window closes a day after the end.
  EXPECT_EQ(NopayMachine::onConnectIssued(bonus, connect(), t(5 + 86400)).phase, NopayPhase::ended);
}

// Each reply names a state and the phase follows it; an unknown word such as "warp" keeps the
// phase but still stores the reply. Trial id and flow are absent from these replies and carry over
// from the held state.
TEST(NopayMachine, StatusByState) {
  NopayState connecting = NopayMachine::onConnectIssued(started(100), connect(), t(0));
  struct Case {
    const char* body;
    NopayPhase phase;
  } cases[] = {
      {R"({"state": "started"})", NopayPhase::started},
      {R"({"state": "connecting"})", NopayPhase::connecting},
      {R"({"state": "active", "expires_at": "2026-05-28T20:00:00Z"})", NopayPhase::active},
      {R"({"state": "paused", "remaining_s": 120})", NopayPhase::paused},
      {R"({"state": "ended", "end_reason": "stopped"})", NopayPhase::ended},
      {R"({"state": "warp"})", NopayPhase::connecting},
  };
  for (const auto& c : cases) {
    const NopayState s = NopayMachine::onStatus(connecting, status(c.body), t(20));
    EXPECT_EQ(s.phase, c.phase) << c.body;
    EXPECT_EQ(s.trialId, 42) << c.body;
    EXPECT_EQ(s.flow, NopayFlow::b) << c.body;
    ASSERT_TRUE(s.status) << c.body;
  }
  // Going active drops the connect request and the start deadline, as neither applies any longer.
  // Without "expires_at" there is no expiry, and the trial and session numbers are taken from the
  // reply.
  const NopayState act = NopayMachine::onStatus(
      connecting, status(R"({"state": "active", "session_no": 3, "trial_id": 43})"), t(20));
  EXPECT_FALSE(act.connectRequestId || act.startExpiresAt || act.expiresAt);
  EXPECT_EQ(act.sessionNo, 3);
  EXPECT_EQ(act.trialId, 43);
  const NopayState paused =
      NopayMachine::onStatus(act, status(R"({"state": "paused", "remaining_s": 120})"), t(21));
  // The remaining time is frozen during a pause, so asking at t(500) still gives 120.
  EXPECT_EQ(paused.pausedRemainingS, 120);
  EXPECT_EQ(NopayMachine::remainingSeconds(paused, t(500)), 120);
  // A repeated "connecting" must not move the issue time from t(0) to t(30), or regular status
  // replies would keep prolonging the lease.
  const NopayState keptConnect =
      NopayMachine::onStatus(connecting, status(R"({"state": "connecting"})"), t(30));
  EXPECT_EQ(keptConnect.connectIssuedAt, t(0));
}

// Replies can arrive out of order. One whose "server_now" is a second older than the held one is
// dropped whole, even though it says the trial ended, while one without a time cannot be compared
// and is applied.
TEST(NopayMachine, AnOlderServerNowLeavesTheStateUntouched) {
  const NopayState held = NopayMachine::onStatus(
      started(), status(R"({"state": "active", "server_now": "2026-05-28T10:00:10Z"})"), t(0));
  const NopayState older = NopayMachine::onStatus(
      held, status(R"({"state": "ended", "server_now": "2026-05-28T10:00:09Z"})"), t(1));
  EXPECT_EQ(older, held);
  const NopayState noTime = NopayMachine::onStatus(held, status(R"({"state": "ended"})"), t(1));
  EXPECT_EQ(noTime.phase, NopayPhase::ended);
  EXPECT_EQ(noTime.endReason, NopayEndReason::unknown);
  EXPECT_EQ(noTime.sessionNo, 1);
}

// The end is dated in three ways. Without an expiry in the reply it is the current time, t(30),
// although the held expiry is t(0). A state that has already ended keeps its date whatever the
// reply adds. With a past expiry in the reply, that expiry is the date.
TEST(NopayMachine, EndedStatusDatesTheEnd) {
  const NopayState expired = NopayMachine::onStatus(
      active(0), status(R"({"state": "ended", "end_reason": "expired"})"), t(30));
  EXPECT_EQ(expired.endedAt, t(30));
  EXPECT_EQ(expired.expiresAt, t(0));  // kept
  const NopayState again =
      NopayMachine::onStatus(expired, status(R"({"state": "ended", "end_reason": "expired",
        "expires_at": "2030-01-01T00:00:00Z"})"),
                             t(90));
  EXPECT_EQ(again.endedAt, t(30));
  const NopayState atExpiry =
      NopayMachine::onStatus(active(0), status(R"({"state": "ended", "end_reason": "expired",
        "expires_at": "2026-05-28T20:00:00Z"})"),
                             t(30));
  EXPECT_EQ(nopayTimeString(*atExpiry.endedAt), "2026-05-28T20:00:00.000Z");
}

// The deadline of 1,780,000,600,000 ms is t(600). It fills in for a missing expiry, but an expiry
// in the status itself wins over it.
TEST(NopayMachine, ConfirmTakesTheDeadlineOnlyWithoutAnExpiry) {
  const NopayState connecting = NopayMachine::onConnectIssued(started(), connect(), t(0));
  const auto confirm = [](const char* body) {
    return NopayDeadlineResult::fromJson(json::parse(body));
  };
  const NopayState fromDeadline = NopayMachine::onConfirmed(
      connecting, confirm(R"({"status": {"state": "active"}, "deadline_ms": 1780000600000})"),
      t(1));
  EXPECT_EQ(fromDeadline.expiresAt, t(600));
  const NopayState fromStatus = NopayMachine::onConfirmed(
      connecting, confirm(R"({"status": {"state": "active", "expires_at": "2026-05-28T20:00:00Z"},
        "deadline_ms": 1780000600000})"),
      t(1));
  EXPECT_EQ(nopayTimeString(*fromStatus.expiresAt), "2026-05-28T20:00:00.000Z");
}

TEST(NopayMachine, Ticks) {
  // A prepared lease lapses at its lease + 5 s.
  NopayState prepared = NopayMachine::onConnectIssued(started(), connect(true, 30), t(0));
  // The limit is inclusive: with a lease of 30 s the request is kept at 34 s and gone at 35 s.
  EXPECT_EQ(NopayMachine::tick(prepared, t(34)).preparedRequestId, "prep");
  EXPECT_FALSE(NopayMachine::tick(prepared, t(35)).preparedRequestId);

  // A connect lease lapses back to started.
  NopayState connecting = NopayMachine::onConnectIssued(started(), connect(false, 30), t(0));
  EXPECT_EQ(NopayMachine::tick(connecting, t(34)).phase, NopayPhase::connecting);
  const NopayState lapsed = NopayMachine::tick(connecting, t(35));
  EXPECT_EQ(lapsed.phase, NopayPhase::started);
  EXPECT_FALSE(lapsed.connectRequestId);

  // A lease that lapses after the start deadline ends the session, dated at the deadline.
  NopayState late = NopayMachine::onConnectIssued(started(20), connect(false, 30), t(0));
  // At t(40) both the lease limit t(35) and the start deadline t(20) have passed, so there is no
  // started phase to fall back to. The end is dated when the deadline passed, not when the tick
  // noticed.
  const NopayState abandoned = NopayMachine::tick(late, t(40));
  EXPECT_EQ(abandoned.phase, NopayPhase::ended);
  EXPECT_EQ(abandoned.endReason, NopayEndReason::abandoned);
  EXPECT_EQ(abandoned.endedAt, t(20));
  EXPECT_FALSE(abandoned.startExpiresAt);

  // An active session ends 5 s after its expiry, dated at the expiry.
  EXPECT_EQ(NopayMachine::tick(active(100), t(104)).phase, NopayPhase::active);
  // The extra 5 s delay only the switch to ended; the recorded end is still t(100), not t(105).
  const NopayState over = NopayMachine::tick(active(100), t(105));
  EXPECT_EQ(over.endReason, NopayEndReason::expired);
  EXPECT_EQ(over.endedAt, t(100));
  EXPECT_EQ(NopayMachine::tick(NopayState::initial(), t(1)), NopayState::initial());
}

// Both values fit in 64 bits as sent but not once converted to microseconds: 9e18 s, and 9e17 ms,
// which would be 9e20 µs. The range must be checked before converting.
TEST(NopayMachine, ServerValuesBeyondTheClockNeitherWrapNorEnd) {
  // A lease of centuries stays running rather than wrapping round into one long lapsed.
  const NopayState connecting =
      NopayMachine::onConnectIssued(started(), connect(false, 9'000'000'000'000'000'000), t(0));
  EXPECT_EQ(NopayMachine::tick(connecting, t(1'000'000)).phase, NopayPhase::connecting);
  // A deadline no clock can hold is no deadline.
  const auto confirm = NopayDeadlineResult::fromJson(
      json::parse(R"({"status": {"state": "active"}, "deadline_ms": 900000000000000000})"));
  EXPECT_FALSE(confirm.deadline());
  EXPECT_FALSE(NopayMachine::onConfirmed(connecting, confirm, t(1)).expiresAt);
}

// A local end needs a trial to end, and the first end stands: the later "killed" changes neither
// reason nor time.
TEST(NopayMachine, LocalEndAndErrors) {
  EXPECT_EQ(NopayMachine::onLocalEnd(NopayState::initial(), NopayEndReason::stopped, t(1)),
            NopayState::initial());
  const NopayState stopped = NopayMachine::onLocalEnd(active(100), NopayEndReason::stopped, t(7));
  EXPECT_EQ(stopped.endedAt, t(7));
  EXPECT_EQ(NopayMachine::onLocalEnd(stopped, NopayEndReason::killed, t(9)), stopped);

  const NopayState connecting = NopayMachine::onConnectIssued(started(), connect(), t(0));
  // An unauthorized reply throws the whole trial away, unlike a revoked one, which keeps it as an
  // ended trial with a reason and a date.
  EXPECT_EQ(NopayMachine::onError(connecting, NopayError(NopayErrorCode::unauthorized), t(1)),
            NopayState::initial());
  const NopayState lapsed =
      NopayMachine::onError(connecting, NopayError(NopayErrorCode::leaseLapsed), t(1));
  EXPECT_EQ(lapsed.phase, NopayPhase::started);
  EXPECT_FALSE(lapsed.connectRequestId);
  // A lapsed lease matters while connecting; an active session has outgrown its lease and goes on.
  EXPECT_EQ(NopayMachine::onError(active(9), NopayError(NopayErrorCode::leaseLapsed), t(1)).phase,
            NopayPhase::active);
  const NopayState revoked =
      NopayMachine::onError(connecting, NopayError(NopayErrorCode::revoked), t(3));
  EXPECT_EQ(revoked.phase, NopayPhase::ended);
  EXPECT_EQ(revoked.endReason, NopayEndReason::revoked);
  EXPECT_EQ(revoked.endedAt, t(3));
  // An error such as busy says nothing about the trial, so the state stays as it is.
  EXPECT_EQ(NopayMachine::onError(connecting, NopayError(NopayErrorCode::busy), t(3)), connecting);
}

// A started second counts as a whole one, so 200 ms left gives 1, but half a millisecond gives 0
// and a past expiry never goes negative.
TEST(NopayMachine, RemainingSeconds) {
  const NopayState s = active(10);
  EXPECT_EQ(NopayMachine::remainingSeconds(s, t(10) - milliseconds(200)), 1);
  EXPECT_EQ(NopayMachine::remainingSeconds(s, t(10) - microseconds(500)), 0);
  EXPECT_EQ(NopayMachine::remainingSeconds(s, t(11)), 0);
  EXPECT_EQ(NopayMachine::remainingSeconds(s, t(0)), 10);
  EXPECT_EQ(NopayMachine::remainingSeconds(started(), t(0)), std::nullopt);
  NopayState noExpiry = active(0);
  noExpiry.expiresAt.reset();
  // With no expiry to count from, the server's own "remaining_s" is used as it stands.
  noExpiry.status = status(R"({"remaining_s": 77})");
  EXPECT_EQ(NopayMachine::remainingSeconds(noExpiry, t(0)), 77);
  // The state still holds its expiry of t(10), yet an ended trial has 0 left, not 9.
  EXPECT_EQ(NopayMachine::remainingSeconds(
                NopayMachine::onLocalEnd(s, NopayEndReason::stopped, t(1)), t(1)),
            0);
}

// With no end date there is nothing to count the day from, so the server's flag decides alone,
// even ten million seconds later.
TEST(NopayMachine, BonusWindowWithoutAnEndTimeStaysOpen) {
  NopayState s = NopayMachine::onLocalEnd(active(10), NopayEndReason::stopped, t(5));
  s.status = status(R"({"bonus_available": true})");
  s.endedAt.reset();
  EXPECT_TRUE(NopayMachine::bonusWindowOpen(s, t(10'000'000)));
  s.status = status(R"({"bonus_available": false})");
  EXPECT_FALSE(NopayMachine::bonusWindowOpen(s, t(6)));
}

}  // namespace
}  // namespace quelvo
