// The quiz session's one-shot gates and flow B's heartbeat pauser, on the fake scheduler.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "features/nopay/flow_b/nopay_b_pauser.h"
#include "features/nopay/flow_b/nopay_quiz_session.h"
#include "features/nopay/models/nopay_error.h"

namespace quelvo::testing {
namespace {

using std::chrono::seconds;

TEST(NopayQuizSessionTest, GatesCompleteOnceAndTheFirstPlanWins) {
  ScopedFakeScheduler fake;
  NopayQuizSession session;
  Task<std::optional<NopayQuizStarted>> started = session.startedGate();
  NopayQuizStarted record;
  record.homeCountry = "RU";
  session.markStarted(record);
  record.homeCountry = "KZ";
  session.markStarted(record);  // a late record keeps the field but not the gate
  ASSERT_TRUE(started.done());
  EXPECT_EQ(started.get()->homeCountry, "RU");

  NopayQuizMeasure measure;
  measure.pairs = 2;
  Task<std::optional<NopayPickPlan>> plan = session.waitForPlan({}, measure);
  EXPECT_FALSE(plan.done());
  ASSERT_TRUE(session.measureGate().done());
  EXPECT_EQ(session.measureGate().get()->pairs, 2);

  NopayPickPlan first;
  first.preferredCids = {"a"};
  NopayPickPlan second;
  second.preferredCids = {"b"};
  session.submit(first);
  session.submit(second);
  session.cancel();
  ASSERT_TRUE(plan.done());
  ASSERT_TRUE(plan.get());
  EXPECT_EQ(plan.get()->preferredCids, std::vector<std::string>{"a"});
  EXPECT_EQ(session.plan->preferredCids, std::vector<std::string>{"a"});

  fake.advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(session.elapsedMs(), 1500);
}

TEST(NopayQuizSessionTest, EndBeforeAnythingGivesNoneAndCancelGivesNoPlan) {
  ScopedFakeScheduler fake;
  NopayQuizSession session;
  session.end();
  ASSERT_TRUE(session.startedGate().done());
  EXPECT_FALSE(session.startedGate().get());
  EXPECT_FALSE(session.measureGate().get());
  // The measurement hands over whatever started record there was: none.
  Task<std::optional<NopayPickPlan>> plan = session.waitForPlan({}, {});
  session.cancel();
  ASSERT_TRUE(plan.done());
  EXPECT_FALSE(plan.get());
}

struct Sent {
  NopayHeartbeatPhase phase;
  NopayHeartbeatCause cause;
};

class NopayBPauserTest : public ::testing::Test {
 protected:
  ScopedFakeScheduler fake;
  std::vector<Sent> sent;
  std::deque<std::exception_ptr> failures;  // one per request, front first; null answers
  std::vector<std::string> errors;
  int applied = 0;
  LifecycleState life = LifecycleState::resumed;
  bool holdBeats = false;
  bool holdStarts = false;
  std::vector<Completer<TrialStatus>> held;

  NopayBPauser pauser{
      [this](NopayHeartbeatPhase phase, NopayHeartbeatCause cause) -> Task<TrialStatus> {
        sent.push_back({phase, cause});
        std::exception_ptr failure;
        if (!failures.empty()) {
          failure = failures.front();
          failures.pop_front();
        }
        if (failure) {
          Completer<TrialStatus> c;
          c.completeError(failure);
          return c.future();
        }
        if ((holdBeats && phase == NopayHeartbeatPhase::beat) ||
            (holdStarts && phase == NopayHeartbeatPhase::pauseStart)) {
          held.emplace_back();
          return held.back().future();
        }
        return readyTask(TrialStatus{});
      },
      [this](const TrialStatus&) { ++applied; }, [this] { return nopayBeatsIn(life); },
      [this](std::string code) { errors.push_back(std::move(code)); }};

  size_t count(NopayHeartbeatPhase phase) const {
    size_t n = 0;
    for (const Sent& s : sent) n += s.phase == phase ? 1 : 0;
    return n;
  }
  bool startNow(NopayHeartbeatCause cause) {
    Task<bool> t = pauser.start(cause);
    fake.runUntilIdle();
    return t.get();
  }
  void endNow() {
    Task<void> t = pauser.end();
    fake.runUntilIdle();
    t.get();
  }
};

TEST_F(NopayBPauserTest, BeatsEveryThirtySecondsWhileShownAlsoWithoutFocus) {
  ASSERT_TRUE(startNow(NopayHeartbeatCause::checkout));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].phase, NopayHeartbeatPhase::pauseStart);
  EXPECT_EQ(sent[0].cause, NopayHeartbeatCause::checkout);
  // A second start while the pause holds sends nothing.
  EXPECT_TRUE(startNow(NopayHeartbeatCause::signin));
  EXPECT_EQ(sent.size(), 1u);

  fake.advance(seconds(30));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 1u);
  EXPECT_EQ(sent.back().cause, NopayHeartbeatCause::checkout);

  // Hidden to the tray for two minutes: ticks are skipped, not delayed.
  life = LifecycleState::hidden;
  fake.advance(seconds(120));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 1u);
  // Shown again without focus (the user pays in the browser): the next tick beats.
  life = LifecycleState::inactive;
  fake.advance(seconds(30));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 2u);

  endNow();
  EXPECT_EQ(count(NopayHeartbeatPhase::pauseEnd), 1u);
  EXPECT_EQ(sent.back().cause, NopayHeartbeatCause::checkout);
  EXPECT_FALSE(pauser.timerArmed());
  fake.advance(seconds(90));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 2u);
  EXPECT_EQ(applied, 4);
  EXPECT_TRUE(errors.empty());
}

TEST_F(NopayBPauserTest, LifecycleStatesThatBeat) {
  EXPECT_TRUE(nopayBeatsIn(LifecycleState::resumed));
  EXPECT_TRUE(nopayBeatsIn(LifecycleState::inactive));
  EXPECT_FALSE(nopayBeatsIn(LifecycleState::hidden));
  EXPECT_FALSE(nopayBeatsIn(LifecycleState::paused));
  EXPECT_FALSE(nopayBeatsIn(LifecycleState::detached));
}

TEST_F(NopayBPauserTest, AFailedPauseStartLeavesNoPauseAndEndSendsNothing) {
  failures.push_back(std::make_exception_ptr(NopayError(NopayErrorCode::network)));
  EXPECT_FALSE(startNow(NopayHeartbeatCause::signin));
  EXPECT_FALSE(pauser.cause);
  EXPECT_FALSE(pauser.timerArmed());
  EXPECT_EQ(errors, std::vector<std::string>{"network"});
  endNow();
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(NopayBPauserTest, WrongStateOrExpiredInABeatEndsThePauseOtherErrorsDoNot) {
  ASSERT_TRUE(startNow(NopayHeartbeatCause::signin));
  failures.push_back(std::make_exception_ptr(std::runtime_error("boom")));
  fake.advance(seconds(30));
  EXPECT_TRUE(pauser.cause);
  failures.push_back(std::make_exception_ptr(NopayError(NopayErrorCode::wrongState)));
  fake.advance(seconds(30));
  EXPECT_EQ(errors, (std::vector<std::string>{"exception", "wrong_state"}));
  EXPECT_FALSE(pauser.cause);
  fake.advance(seconds(60));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 2u);
  endNow();
  EXPECT_EQ(count(NopayHeartbeatPhase::pauseEnd), 0u);

  ASSERT_TRUE(startNow(NopayHeartbeatCause::checkout));
  failures.push_back(std::make_exception_ptr(NopayError(NopayErrorCode::expired)));
  fake.advance(seconds(30));
  EXPECT_FALSE(pauser.cause);
}

TEST_F(NopayBPauserTest, ATickWhileABeatIsInFlightIsSkipped) {
  holdBeats = true;
  ASSERT_TRUE(startNow(NopayHeartbeatCause::signin));
  fake.advance(seconds(60));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 1u);
  EXPECT_TRUE(pauser.beating);
  held.front().complete(TrialStatus{});
  fake.runUntilIdle();
  EXPECT_FALSE(pauser.beating);
  fake.advance(seconds(30));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 2u);
  for (auto& c : held) c.complete(TrialStatus{});
  fake.runUntilIdle();
}

TEST_F(NopayBPauserTest, ANewPauseCancelsTheTimerOfAnEarlierOne) {
  // The pause ends while its "pause_start" is still on the way; its timer is armed afterwards.
  holdStarts = true;
  Task<bool> first = pauser.start(NopayHeartbeatCause::signin);
  fake.runUntilIdle();
  endNow();
  EXPECT_EQ(count(NopayHeartbeatPhase::pauseEnd), 1u);
  held.front().complete(TrialStatus{});
  fake.runUntilIdle();
  ASSERT_TRUE(first.done());
  EXPECT_TRUE(pauser.timerArmed());

  holdStarts = false;
  ASSERT_TRUE(startNow(NopayHeartbeatCause::checkout));
  fake.advance(seconds(30));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 1u);
  fake.advance(seconds(30));
  EXPECT_EQ(count(NopayHeartbeatPhase::beat), 2u);
}

}  // namespace
}  // namespace quelvo::testing
