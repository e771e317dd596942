// The provisioning clock on the fake clock: its wait, its overdue stop, its update rule and the
// local start time.
#include "widgets/home/provisioning_clock.h"

#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "services/server_config_timer.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class ProvisioningClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Prefs::resetForTest(); }
  void TearDown() override {
    // The clock goes before the preferences are closed and while the counters its callbacks
    // increment still exist.
    clock_.reset();
    Prefs::closeForTest();
  }
  // The record is stamped with the fake wall time, so a clock reads elapsed plus the time passed
  // since this call. Each call returns a new object, even for equal values, which the update test
  // depends on.
  std::shared_ptr<const ServiceProvisioning> record(std::chrono::seconds elapsed,
                                                    std::chrono::seconds eta = 900s) {
    ServiceProvisioning r;
    r.elapsed = elapsed;
    r.receivedAt = fake.wallNow();
    r.eta = eta;
    return std::make_shared<const ServiceProvisioning>(r);
  }
  // Replaces the previous clock and destroys it, so a reference from an earlier make() must not be
  // used afterwards. The counters carry on across clocks.
  ProvisioningClock& make() {
    clock_ = std::make_unique<ProvisioningClock>([this] { ++changes; });
    return *clock_;
  }
  ProvisioningClockInputs in(std::string id, std::shared_ptr<const ServiceProvisioning> r) {
    return {.serviceId = std::move(id), .record = std::move(r), .onReached = [this] { ++reached; }};
  }

  ScopedFakeScheduler fake;
  std::unique_ptr<ProvisioningClock> clock_;
  int changes = 0, reached = 0;
};

TEST_F(ProvisioningClockTest, PassingTheWaitCallsBackOnceAndCreatedLateSetsTheFlagSilently) {
  auto& c = make();
  c.start(in("7", record(898s)));
  // Lets the queued start work finish without moving time, so the clock still reads exactly 898 s.
  fake.runUntilIdle();
  EXPECT_EQ(c.elapsed(), std::optional<Duration>(898s));
  EXPECT_FALSE(c.reached());
  // 898 s + 3 s = 901 s passes the wait of 900 s. The callback fires on that crossing, and ten
  // more seconds do not fire it again.
  fake.advance(3s);
  EXPECT_TRUE(c.reached());
  EXPECT_EQ(reached, 1);
  fake.advance(10s);
  EXPECT_EQ(reached, 1);

  auto& late = make();
  // 1000 s is already beyond 900 s at the start, so no crossing is seen and the total stays at the
  // 1 from the first clock.
  late.start(in("8", record(1000s)));
  fake.runUntilIdle();
  EXPECT_TRUE(late.reached());
  fake.advance(5s);
  EXPECT_EQ(reached, 1) << "created after the wait: the flag without the callback";
}

TEST_F(ProvisioningClockTest, AWaitOfZeroNeverReachesAndTheDefaultsStopAt1860s) {
  auto& zero = make();
  // A wait of zero means no wait is known, so it must not count as passed straight away.
  zero.start(in("1", record(0s, 0s)));
  fake.runUntilIdle();
  fake.advance(100s);
  EXPECT_FALSE(zero.reached());

  auto& c = make();
  c.start(in("2", record(1850s)));
  fake.runUntilIdle();
  EXPECT_EQ(c._eta(), Duration(900s));
  EXPECT_EQ(c._overdueAfter(), Duration(1800s));
  // 1850 s + 9 s = 1859 s still ticks. The next second reaches 1860 s, which is 60 s past the
  // overdue mark of 1800 s, and the ticker stops with that value kept.
  fake.advance(9s);
  EXPECT_TRUE(c.ticking());
  fake.advance(1s);
  EXPECT_FALSE(c.ticking());
  EXPECT_EQ(c.elapsed(), std::optional<Duration>(1860s));
  fake.advance(5s);
  EXPECT_EQ(c.elapsed(), std::optional<Duration>(1860s)) << "keeps its last value";
}

TEST_F(ProvisioningClockTest, UpdatesFollowTheServiceAndTheRecordObject) {
  auto& c = make();
  const auto first = record(1000s);
  c.start(in("5", first));
  fake.runUntilIdle();
  ASSERT_TRUE(c.reached());
  const int before = changes;
  // Records are compared by identity: the same pointer is ignored, while an equal record in a new
  // object counts as news and synchronises the clock again.
  c.update(in("5", first));
  fake.runUntilIdle();
  EXPECT_EQ(changes, before) << "the same record object changes nothing";

  fake.advance(500ms);
  c.update(in("5", record(1000s)));  // equal, but new
  fake.runUntilIdle();
  EXPECT_TRUE(c.reached());
  EXPECT_TRUE(c.ticking());
  const int synced = changes;
  // The update came 500 ms after the first start, so the old ticker would fire within these 600
  // ms. The restarted one is due 1 s after the update, which the following 400 ms complete, giving
  // exactly one change.
  fake.advance(600ms);
  EXPECT_EQ(changes, synced) << "the ticker restarted: no tick 1 s after the first start";
  fake.advance(400ms);
  EXPECT_EQ(changes, synced + 1);

  c.update(in("6", record(10s)));
  fake.runUntilIdle();
  EXPECT_FALSE(c.reached()) << "a new service clears the flag";
}

TEST_F(ProvisioningClockTest, WithoutARecordItCountsFromTheLocalStartOrNotAtAll) {
  auto& none = make();
  none.start(in("9", nullptr));
  fake.runUntilIdle();
  EXPECT_FALSE(none.elapsed());
  EXPECT_FALSE(none.ticking()) << "no record and no start: no timer";

  // Saving is asynchronous, so the scheduler has to run until it is done before time moves. The
  // 120 s are then counted from the stored start.
  auto saving = ServerConfigTimer::saveConfigStartTime("10");
  fake.runUntilIdle();
  ASSERT_TRUE(saving.done());
  fake.advance(120s);
  auto& local = make();
  local.start(in("10", nullptr));
  fake.runUntilIdle();
  ASSERT_TRUE(local.elapsed());
  EXPECT_NEAR(std::chrono::duration<double>(*local.elapsed()).count(), 120, 1);
  EXPECT_TRUE(local.ticking());

  // 120 s + 1 s − 3600 s is negative, so the elapsed time is clamped to zero on the next tick.
  fake.jumpWallClock(-1h);
  fake.advance(1s);
  EXPECT_EQ(local.elapsed(), std::optional<Duration>(0s)) << "a clock set back counts 0";
}

}  // namespace
}  // namespace quelvo::testing
