/*
 * Checks the stored wish to have the tunnel up, held in memory and in three preference keys, and
 * the timer that retries a resume. The wish is static state that the shared fixture resets around
 * each test, so those tests call it directly. The retry tests own a VpnAutoResume whose attempt
 * and random source read members of the test class, which lets a test script outcomes before time
 * moves. Time is fake: a wait passes only when a test advances the clock.
 */
#include <deque>
#include <stdexcept>

#include "services/my_vpn/stores/vpn_auto_resume.h"
#include "stores_fixture.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class DesiredStateTest : public StoresTest {
 protected:
  // True as soon as one of the keys is left, so a false answer proves that all of them are gone.
  bool keysPresent() {
    auto& p = prefs();
    return p.containsKey(kDesiredServiceIdKey) || p.containsKey(kDesiredProtocolKey) ||
           p.containsKey(kDesiredSinceKey);
  }
};

TEST_F(DesiredStateTest, RememberWritesTheThreeKeysAndForgetRemovesThem) {
  // An empty service id is no wish: neither memory nor the preferences change.
  finish(VpnDesiredState::remember("", VPNProtocolType::wireguard));
  EXPECT_FALSE(VpnDesiredState::serviceId());
  EXPECT_FALSE(keysPresent());

  // Set to true beforehand so that the false below can only come from remember.
  VpnDesiredState::setSessionResumeEligible(true);
  finish(VpnDesiredState::remember("42", VPNProtocolType::wireguard));
  EXPECT_EQ(VpnDesiredState::serviceId(), "42");
  EXPECT_FALSE(VpnDesiredState::sessionResumeEligible());
  EXPECT_EQ(prefs().getString(kDesiredServiceIdKey), "42");
  EXPECT_EQ(prefs().getString(kDesiredProtocolKey),
            std::string(memberName(VPNProtocolType::wireguard)));
  // The fake clock's wall time in milliseconds since the epoch.
  EXPECT_EQ(prefs().getInt(kDesiredSinceKey), 1'767'225'600'000);
  EXPECT_TRUE(result(VpnDesiredState::sessionWishSurvivesOutsideStops()));

  EXPECT_TRUE(result(VpnDesiredState::forget("user stop")));
  EXPECT_FALSE(keysPresent());
  // Nothing is left to forget the second time, hence false.
  EXPECT_FALSE(result(VpnDesiredState::forget("again")));

  finish(VpnDesiredState::remember("42", VPNProtocolType::wireguard,
                                   [] { return std::optional<bool>(); }));
  EXPECT_FALSE(keysPresent()) << "a stillCurrent that does not answer true stores nothing";
  EXPECT_FALSE(result(VpnDesiredState::restoreTarget()));
}

TEST_F(DesiredStateTest, ForgetWhileARememberIsQueuedAnswersTrueAndLeavesNothing) {
  // Both calls are made before the scheduler is run here, so the forget overtakes a remember that
  // has not finished. If the queued remember still stored its values afterwards, the wish would
  // return after a sign-out.
  Task<void> remembered = VpnDesiredState::remember("42", VPNProtocolType::wireguard);
  Task<bool> forgotten = VpnDesiredState::forget("sign-out");
  EXPECT_FALSE(VpnDesiredState::serviceId()) << "memory clears at once";
  EXPECT_TRUE(result(forgotten));
  ASSERT_TRUE(remembered.done());
  EXPECT_FALSE(VpnDesiredState::serviceId());
  EXPECT_FALSE(keysPresent());
}

TEST_F(DesiredStateTest, ForgetUnlessListed) {
  finish(VpnDesiredState::remember("42", VPNProtocolType::wireguard));
  EXPECT_FALSE(result(VpnDesiredState::forgetUnlessListed({"1", "42"})));
  EXPECT_EQ(VpnDesiredState::serviceId(), "42");
  // An empty list does not contain 42 either, so it clears the wish like any other list without
  // it.
  EXPECT_TRUE(result(VpnDesiredState::forgetUnlessListed({})));
  EXPECT_FALSE(VpnDesiredState::serviceId());
  EXPECT_FALSE(keysPresent());
}

// The attempt answers the scripted outcomes in turn; an empty script throws.
class AutoResumeTest : public StoresTest {
 protected:
  // Both lambdas capture this and read the members at call time, so a test may change r, hold or
  // outcomes after construction.
  AutoResumeTest()
      : resume(
            [this]() -> Task<ResumeOutcome> {
              ++attempts;
              // While hold is set it wins over the script, and the attempt keeps running until the
              // test completes it.
              if (hold) return hold->future();
              // This lambda is no coroutine, so the exception leaves the call itself and no task
              // is returned.
              if (outcomes.empty()) throw std::runtime_error("attempt broke");
              auto next = outcomes.front();
              outcomes.pop_front();
              return readyTask(next);
            },
            [this] { return r; }) {}

  // Fires the pending attempt and lets it end; the wait it took.
  Duration fire() {
    // Reads the wait before advancing, because the attempt may arm a new timer with another wait.
    // The value returned is therefore the wait just used up, not the next one.
    auto wait = resume.lastWait().value_or(Duration::zero());
    clock.advance(wait);
    clock.runUntilIdle();
    return wait;
  }

  std::deque<ResumeOutcome> outcomes;
  std::optional<Completer<ResumeOutcome>> hold;
  // The spread factor is 0.75 + r / 2, so 0.5 gives exactly 1 and the nominal waits stay as they
  // are.
  double r = 0.5;
  int attempts = 0;
  // Declared last, so it is destroyed before the members its lambdas read.
  VpnAutoResume resume;
};

TEST_F(AutoResumeTest, SpreadStaysWithinAQuarterAndRoundsHalvesAwayFromZero) {
  const double rs[] = {0.0, 0.25, 0.5, 0.999999};
  for (int s : kResumeFailureLadderSeconds) {
    for (double x : rs) {
      const auto nominal = Duration(std::chrono::seconds(s));
      const auto w = VpnAutoResume::spread(nominal, x);
      EXPECT_GE(w.count(), nominal.count() * 3 / 4);
      EXPECT_LE(w.count(), nominal.count() * 5 / 4);
    }
  }
  EXPECT_EQ(VpnAutoResume::spread(Duration(2), 0.0).count(), 2) << "1.5 rounds to 2";
  EXPECT_EQ(VpnAutoResume::spread(Duration(5000), 0.0).count(), 3750);
}

TEST_F(AutoResumeTest, FailuresClimbTheLadderWithSeededSpread) {
  // Dividing the expected waits by 1.2 gives nominal 5, 15, 30, 60, 120, 180 and 180 s. The first
  // is the wait before the first attempt, and the last step repeats once the ladder is used up.
  r = 0.9;  // ×1.2
  outcomes = {ResumeOutcome::retry, ResumeOutcome::retry, ResumeOutcome::retry,
              ResumeOutcome::retry, ResumeOutcome::retry, ResumeOutcome::retry};
  resume.request();
  std::vector<int64_t> waits;
  for (int i = 0; i < 7; ++i) waits.push_back(fire().count());
  EXPECT_EQ(waits, (std::vector<int64_t>{6000, 18000, 36000, 72000, 144000, 216000, 216000}));
  EXPECT_EQ(attempts, 7) << "the seventh attempt threw and counts as retry";
  EXPECT_TRUE(resume.timerPending());
}

TEST_F(AutoResumeTest, BusyTakesTheShortLadderAndOtherOutcomesRestartIt) {
  r = 0.5;
  // The first 5 s come from the request. Six busy answers then give 5, 10, 20, 40, 60 and 60 s,
  // waitForNetwork gives 180 s, and the next busy starts again at 5 s instead of staying at 60.
  outcomes = {ResumeOutcome::busy,           ResumeOutcome::busy, ResumeOutcome::busy,
              ResumeOutcome::busy,           ResumeOutcome::busy, ResumeOutcome::busy,
              ResumeOutcome::waitForNetwork, ResumeOutcome::busy};
  resume.request();
  std::vector<int64_t> waits;
  for (int i = 0; i < 9; ++i) waits.push_back(fire().count() / 1000);
  EXPECT_EQ(waits, (std::vector<int64_t>{5, 5, 10, 20, 40, 60, 60, 180, 5}));
}

TEST_F(AutoResumeTest, ANudgeDuringAnAttemptGivesAboutThreeSeconds) {
  // Keeps the attempt open so that the nudge arrives while it runs. The retry that follows is then
  // not counted as a failure, and the wait is 3 s rather than the 15 s of a first failure.
  hold.emplace();
  resume.request();
  clock.advance(*resume.lastWait());
  ASSERT_TRUE(resume.running());
  resume.nudge();
  hold->complete(ResumeOutcome::retry);
  hold.reset();
  clock.runUntilIdle();
  EXPECT_EQ(resume.lastWait(), Duration(3000));
  EXPECT_EQ(resume.failures(), 0);
}

TEST_F(AutoResumeTest, ADropSoonAfterAParkedResumeCountsOneMoreFailure) {
  struct Case {
    std::chrono::seconds upFor;
    int failures;
  };
  // The limit is 300 s: at 299 s the new drop counts as a failure and waits 15 s, at 300 s it
  // waits the initial 5 s.
  for (const auto& c : {Case{299s, 1}, Case{300s, 0}}) {
    resume.reset();
    outcomes = {ResumeOutcome::done};
    resume.request();
    fire();
    ASSERT_TRUE(resume.parked());
    resume.request();
    EXPECT_FALSE(resume.timerPending()) << "parked: no attempt until the tunnel comes up";
    // The time passes while the resume is parked, before connected(); none passes between
    // connected() and the next request.
    clock.advance(c.upFor);
    resume.connected();
    resume.request();  // the tunnel fell again
    EXPECT_EQ(resume.failures(), c.failures) << c.upFor.count();
    EXPECT_EQ(*resume.lastWait(), c.failures ? Duration(15000) : Duration(5000));
  }
}

TEST_F(AutoResumeTest, DisposeStopsEverything) {
  resume.request();
  resume.dispose();
  EXPECT_FALSE(resume.timerPending());
  // Longer than any wait on the ladder, so a timer that outlived dispose would have fired by now.
  clock.advance(10min);
  resume.request();
  resume.nudge();
  EXPECT_EQ(attempts, 0);
}

}  // namespace
}  // namespace quelvo::testing
