/*
 * Checks an estimated server clock, cancellable timers and a countdown built on that clock, with a
 * fake scheduler supplying the time so that nothing really waits. The clock is fed samples of a
 * round-trip time and a server time, and between samples it follows the scheduler's monotonic
 * time. The countdown reads the clock and reports crossed thresholds to a callback, which the
 * tests collect in a list. A test therefore sets the clock first, starts the countdown next, and
 * then advances the fake time.
 */
#include "features/nopay/state/nopay_clock.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

ServerTime at(int64_t secondsSinceEpoch) { return ServerTime(seconds(secondsSinceEpoch)); }

TEST(NopayClock, FollowsTheMonotonicClockNotTheWallClock) {
  ScopedFakeScheduler fake;
  const NopayClock clock;
  const ServerTime start = clock.now();
  EXPECT_EQ(nopayUtcOfServerTime(start), fake.wallNow());
  fake.jumpWallClock(hours(1));
  EXPECT_EQ(clock.now(), start);
  fake.advance(seconds(3));
  EXPECT_EQ(clock.now(), start + seconds(3));
  EXPECT_FALSE(clock.synced());
}

// An accepted sample sets the clock to the server time plus half the round trip: 12 s at 1000
// gives 1006, and 8 s at 2000 gives 2004. After the first sample a slow one is dropped, so 9 s
// leaves 1006 standing while exactly 8 s still counts.
TEST(NopayClock, RoundTripsDecideWhichSamplesCount) {
  ScopedFakeScheduler fake;
  NopayClock clock;
  clock.observe(seconds(12), at(1000));  // the first sample always counts
  EXPECT_TRUE(clock.synced());
  EXPECT_EQ(clock.now(), at(1006));
  clock.observe(seconds(9), at(5000));
  EXPECT_EQ(clock.now(), at(1006));
  clock.observe(microseconds(8'000'000), at(2000));
  EXPECT_EQ(clock.now(), at(2004));
  // Half of 3 µs is cut to 1 µs, as the division is done in whole microseconds.
  clock.observe(microseconds(3), at(10));  // earlier: the clock steps back
  EXPECT_EQ(clock.now(), at(10) + microseconds(1));
  fake.advance(milliseconds(250));
  EXPECT_EQ(clock.now(), at(10) + microseconds(250'001));
}

// Less than a millisecond counts as nothing, hence 900 µs gives 0 and 1000 µs gives 1; from there
// a started second is a full one, and a time in the past gives 0.
TEST(NopayClock, SecondsUntilRoundsAStartedSecondUp) {
  ScopedFakeScheduler fake;
  NopayClock clock;
  clock.observe(microseconds(0), at(100));
  struct Case {
    microseconds ahead;
    int64_t seconds;
  } cases[] = {
      {microseconds(1'500'000), 2},  {microseconds(1000), 1},        {microseconds(900), 0},
      {microseconds(-5'000'000), 0}, {microseconds(60'000'000), 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clock.secondsUntil(clock.now() + c.ahead), c.seconds) << c.ahead.count();
  }
}

TEST(RealNopayScheduler, ACancelledActionNeverRuns) {
  ScopedFakeScheduler fake;
  RealNopayScheduler timers;
  int once = 0, every = 0;
  auto one = timers.once(seconds(1), [&] { ++once; });
  auto periodic = timers.periodic(seconds(1), [&] { ++every; });
  fake.advance(seconds(2));
  EXPECT_EQ(once, 1);
  EXPECT_EQ(every, 2);
  one->cancel();  // after it ran: nothing happens
  periodic->cancel();
  periodic->cancel();
  fake.advance(seconds(5));
  EXPECT_EQ(every, 2);
  auto late = timers.once(seconds(1), [&] { ++once; });
  late->cancel();
  fake.advance(seconds(2));
  EXPECT_EQ(once, 1);
}

class NopayCountdownTest : public ::testing::Test {
 protected:
  NopayCountdownTest() { clock.observe(microseconds(0), at(1'000'000)); }
  ServerTime in(int64_t s) { return clock.now() + seconds(s); }

  // The order matters: the countdown is built from the clock and its callback writes to warnings,
  // so both must exist before it and outlive it.
  ScopedFakeScheduler fake;
  NopayClock clock;
  std::vector<int64_t> warnings;
  NopayCountdown countdown{clock, [this](int64_t t) { warnings.push_back(t); }};
};

TEST_F(NopayCountdownTest, FiresEachThresholdOnceAndStopsAtZero) {
  countdown.start(in(130), {60, 120});
  EXPECT_TRUE(warnings.empty());
  fake.advance(seconds(10));
  EXPECT_EQ(warnings, (std::vector<int64_t>{120}));
  fake.advance(seconds(60));
  EXPECT_EQ(warnings, (std::vector<int64_t>{120, 60}));
  fake.advance(seconds(60));
  EXPECT_TRUE(countdown.done());
  EXPECT_FALSE(countdown.running());
  EXPECT_EQ(fake.pendingTimers(), 0u);
  EXPECT_EQ(warnings.size(), 2u);
}

// With 30 s left both 120 and 60 are already crossed, and just 60 is reported, inside start()
// itself. A second start() forgets what was reported, so 60 comes again.
TEST_F(NopayCountdownTest, ALateStartReportsTheSmallestCrossedThresholdOnce) {
  countdown.start(in(30), {120, 60});
  EXPECT_EQ(warnings, (std::vector<int64_t>{60}));
  fake.advance(seconds(5));
  EXPECT_EQ(warnings.size(), 1u);
  countdown.start(in(50), {600, 120, 60});
  EXPECT_EQ(warnings, (std::vector<int64_t>{60, 60}));
}

TEST_F(NopayCountdownTest, UpdateMakesLowerThresholdsDueAgainAndRestarts) {
  countdown.start(in(50), {120, 60});
  EXPECT_EQ(warnings, (std::vector<int64_t>{60}));
  // An empty list keeps the thresholds in place. With 500 s left both are ahead again: 380 s later
  // 120 is due, and 60 s after that, 60.
  countdown.update(in(500), {});
  EXPECT_EQ(countdown.thresholds(), (std::vector<int64_t>{120, 60}));
  fake.advance(seconds(380));
  EXPECT_EQ(warnings, (std::vector<int64_t>{60, 120}));
  fake.advance(seconds(60));
  EXPECT_EQ(warnings, (std::vector<int64_t>{60, 120, 60}));
  fake.advance(seconds(61));
  EXPECT_TRUE(countdown.done());
  countdown.update(in(90), {});
  EXPECT_TRUE(countdown.running());
  EXPECT_FALSE(countdown.done());
  // Counted after the update, so that a warning given by the update itself does not disturb the
  // comparison.
  const size_t before = warnings.size();
  fake.advance(seconds(29));
  EXPECT_EQ(warnings.size(), before) << "61 s left: not due yet";
  fake.advance(seconds(2));
  ASSERT_EQ(warnings.size(), before + 1) << "the restarted countdown warns again";
  EXPECT_EQ(warnings.back(), 60);
}

TEST_F(NopayCountdownTest, UpdateKeepsThresholdsAlreadyReportedAtOrAboveTheLeft) {
  countdown.start(in(100), {120, 60});
  EXPECT_EQ(warnings, (std::vector<int64_t>{120}));
  countdown.update(in(110), {});  // 110 left: 120 stays reported
  fake.advance(seconds(5));
  EXPECT_EQ(warnings, (std::vector<int64_t>{120}));
  countdown.dispose();
  fake.advance(seconds(200));
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace quelvo
