// The picker's background refresher: which regions are due, how many workers measure them, what
// a result or a failure leaves behind.
#include <gtest/gtest.h>

#include <set>

#include "features/best_location/picker_rtt_refresher.h"
#include "foundation/scheduler.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/prefs/prefs.h"
#include "services/rtt_vantage/rtt_vantage.h"

namespace quelvo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Drives PickerRttRefresher with a fake probe on a fake clock. A case builds countries from region
// names, starts refresh, moves the clock past the probe's 100 ms and reads the outcome from the
// round-trip cache and statusOf; the choice of regions is tested apart, by calling due on rows of
// chosen ages. The cache, the refresher's marks and the vantage reader are process-wide, so the
// fixture puts them back between cases. A country built with probe false has packages without an
// address to measure.
VpnCountry refresherCountry(std::string id, std::vector<std::string> regions, bool probe = true) {
  VpnCountry c;
  c.id = std::move(id);
  for (auto& region : regions) {
    VpnPackage p;
    p.id = c.id + "-" + region;
    p.location = region;
    if (probe) p.probeUrl = "https://probe.test/probe/" + region;
    c.packages.push_back(std::move(p));
  }
  return c;
}

std::vector<std::string> regionsOf(const std::vector<VpnPackage>& packages) {
  std::vector<std::string> out;
  for (const auto& p : packages) out.push_back(*p.location);
  return out;
}

// Answers after 100 ms of fake time: 42 ms, or what `answers` says (nothing for a failure);
// regions in `hang` never answer.
class RefresherFakeProbe : public LocationProbe {
 public:
  // This is not a coroutine, so with throws set the exception leaves the call itself, before there
  // is a task. The region goes to run by value, because a coroutine keeps its own copy of such a
  // parameter while the package behind the reference may be gone before the sleep ends.
  Task<std::optional<ProbeDuration>> measure(const VpnPackage& p) override {
    if (throws) throw std::runtime_error("probe broke");
    return run(this, *p.location);
  }
  static Task<std::optional<ProbeDuration>> run(RefresherFakeProbe* self, std::string region) {
    ++self->inFlight;
    self->maxInFlight = std::max(self->maxInFlight, self->inFlight);
    self->measured.push_back(region);
    // A hanging region stays counted in inFlight until never completes, and then still goes
    // through the sleep below.
    if (self->hang.contains(region)) {
      auto never = self->never.future();
      co_await never;
    }
    co_await sleep(milliseconds(100));
    --self->inFlight;
    // An entry holding nullopt is a failed measurement; a region with no entry gets the 42 ms.
    if (auto a = self->answers.find(region); a != self->answers.end()) co_return a->second;
    co_return ProbeDuration(milliseconds(42));
  }
  std::map<std::string, std::optional<ProbeDuration>> answers;
  std::set<std::string> hang;
  std::vector<std::string> measured;
  int inFlight = 0;
  int maxInFlight = 0;
  bool throws = false;
  Completer<void> never;
};

class RefresherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocationRttCache::resetForTest();
    PickerRttRefresher::resetForTest();
    Prefs::resetForTest();
  }
  void TearDown() override {
    // Frees the hanging measurements, and the second that follows lets them pass their 100 ms
    // sleep while the probe they point to still exists.
    probe->never.complete();
    clock.advance(seconds(1));
    RttVantage::reader() = RttVantage::_defaultRead;
    LocationRttCache::resetForTest();
    PickerRttRefresher::resetForTest();
  }
  // The lambda reads the field at each call, so a case can stop a refresh already under way by
  // clearing keepGoing.
  Task<int> refresh(std::vector<VpnCountry> countries) {
    return PickerRttRefresher::refresh(
        std::move(countries), [this] { return keepGoing; }, probe);
  }
  void put(const std::string& region, seconds ago, std::optional<std::string> context) {
    LocationRttCache::_put(region, 50, "picker_probe", clock.wallNow() - ago, std::move(context));
  }

  ScopedFakeScheduler clock;
  std::shared_ptr<RefresherFakeProbe> probe = std::make_shared<RefresherFakeProbe>();
  bool keepGoing = true;
};

TEST_F(RefresherTest, FreshRowsAreKeptUnderTheirOwnContextOrWithoutOne) {
  const std::vector<VpnCountry> catalogue = {refresherCountry("DE", {"de-fra", "de-ber"})};
  put("de-fra", seconds(240), "d:a:de");
  put("de-ber", seconds(240), "d:b:de");
  // Both rows are 4 minutes old; de-ber is due only because it was measured under another context.
  EXPECT_EQ(regionsOf(PickerRttRefresher::due(catalogue, "d:a:de")),
            std::vector<std::string>{"de-ber"});
  EXPECT_TRUE(PickerRttRefresher::due(catalogue, std::nullopt).empty());
  // A row from the future counts as fresh; one past 5 minutes is due whatever the context.
  put("de-fra", seconds(-30), "d:z:de");
  put("de-ber", seconds(301), "d:a:de");
  EXPECT_EQ(regionsOf(PickerRttRefresher::due(catalogue, std::nullopt)),
            std::vector<std::string>{"de-ber"});
}

TEST_F(RefresherTest, RegionsWithoutRowsComeFirstThenTheOldestRows) {
  auto de = refresherCountry("DE", {"de-fra", "DE-FRA ", "de-ber"});
  de.packages.push_back(refresherCountry("DE", {"de-muc"}, false).packages[0]);
  const std::vector<VpnCountry> catalogue = {de, refresherCountry("NL", {"nl-ams", "nl-rtm"}),
                                             refresherCountry("US", {"us-nyc", "us-sfo"})};
  put("de-fra", seconds(900), {});
  put("nl-ams", seconds(3000), {});
  put("us-sfo", seconds(1200), {});
  PickerRttRefresher::markRunningForTest("us-nyc", true);
  // de-ber and nl-rtm have no row and keep catalogue order; then come the rows aged 3000, 1200 and
  // 900 s. DE-FRA with its trailing space is the same region as de-fra, de-muc has no probe
  // address and us-nyc is already running, so none of them adds an entry.
  EXPECT_EQ(regionsOf(PickerRttRefresher::due(catalogue, std::nullopt)),
            (std::vector<std::string>{"de-ber", "nl-rtm", "nl-ams", "us-sfo", "de-fra"}));
}

TEST_F(RefresherTest, AFailedRegionRestsForAMinute) {
  const std::vector<VpnCountry> catalogue = {refresherCountry("DE", {"de-fra", "de-ber"})};
  // Neither region has a row, so the pause after a failure is all that tells them apart: 30 s is
  // still within it, 61 s is past it.
  PickerRttRefresher::markFailedForTest("de-fra", clock.wallNow() - seconds(30));
  PickerRttRefresher::markFailedForTest("de-ber", clock.wallNow() - seconds(61));
  EXPECT_EQ(regionsOf(PickerRttRefresher::due(catalogue, std::nullopt)),
            std::vector<std::string>{"de-ber"});
}

TEST_F(RefresherTest, WorkersAreAsManyAsDueRegionsButNeverMoreThanEight) {
  auto few = refresh({refresherCountry("DE", {"a", "b", "c"})});
  clock.advance(seconds(1));
  ASSERT_TRUE(few.done());
  EXPECT_EQ(few.get(), 3);
  EXPECT_EQ(probe->maxInFlight, 3);

  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("r" + std::to_string(i));
  probe->maxInFlight = 0;
  auto many = refresh({refresherCountry("US", twenty)});
  // Starts the workers without moving time, so each sits in its first 100 ms sleep and inFlight
  // shows how many there are.
  clock.runUntilIdle();
  EXPECT_EQ(probe->inFlight, 8);
  // Twenty regions on eight workers take three rounds of 8, 8 and 4, or 300 ms.
  clock.advance(seconds(1));
  ASSERT_TRUE(many.done());
  EXPECT_EQ(many.get(), 20);
  EXPECT_EQ(probe->maxInFlight, 8);
  EXPECT_EQ(LocationRttCache::of("r19")->source, "picker_probe");
  EXPECT_EQ(LocationRttCache::of("r19")->ms, 42);
}

TEST_F(RefresherTest, ResultsAndFailuresAreRecorded) {
  RttVantage::reader() = [](std::optional<std::string> c) -> Task<RttVantage> {
    return readyTask(RttVantage{"abc", false, std::move(c)});
  };
  // Less than one whole millisecond, yet recorded as 1: the cache refuses a time of 0.
  probe->answers["tiny"] = std::chrono::microseconds(300);
  probe->answers["down"] = std::nullopt;
  probe->hang.insert("silent");
  auto catalogue = refresherCountry("DE", {"tiny", "down", "silent"});
  catalogue.clientCountry = true;
  auto run = refresh({catalogue});
  clock.advance(seconds(1));
  EXPECT_FALSE(run.done());
  EXPECT_EQ(PickerRttRefresher::statusOf(refresherCountry("x", {"silent"}).packages),
            PickerRttStatus::measuring);
  // After 25 s in all the refresher has given up on silent, though its probe still has not
  // answered.
  clock.advance(seconds(24));
  ASSERT_TRUE(run.done());
  EXPECT_EQ(run.get(), 1);
  EXPECT_EQ(LocationRttCache::of("tiny")->ms, 1);
  EXPECT_EQ(LocationRttCache::of("tiny")->context, "d:1a47e90b6407373f:de");
  EXPECT_FALSE(LocationRttCache::of("down"));
  EXPECT_EQ(PickerRttRefresher::statusOf(refresherCountry("x", {"silent"}).packages),
            PickerRttStatus::unavailable);
  EXPECT_TRUE(PickerRttRefresher::allFailed(refresherCountry("x", {"down", "silent"}).packages));
  EXPECT_FALSE(PickerRttRefresher::allFailed(refresherCountry("x", {"down", "tiny"}).packages));
  // Both failures rest: nothing is due a moment later.
  EXPECT_TRUE(PickerRttRefresher::due({catalogue}, std::nullopt).empty());
}

TEST_F(RefresherTest, AThrowingProbeOrAStopLeavesNothingRunning) {
  probe->throws = true;
  auto broken = refresh({refresherCountry("DE", {"a", "b"})});
  clock.advance(seconds(1));
  ASSERT_TRUE(broken.done());
  // The exception stays inside the refresher: the run ends normally with nothing counted, and the
  // regions are marked as failed.
  EXPECT_EQ(broken.get(), 0);
  EXPECT_EQ(PickerRttRefresher::statusOf(refresherCountry("x", {"a", "b"}).packages),
            PickerRttStatus::unavailable);

  probe->throws = false;
  std::vector<std::string> regions;
  for (int i = 0; i < 12; ++i) regions.push_back("s" + std::to_string(i));
  auto stopped = refresh({refresherCountry("NL", regions)});
  clock.runUntilIdle();
  keepGoing = false;
  clock.advance(seconds(1));
  ASSERT_TRUE(stopped.done());
  // The eight already started finish; no worker takes another region.
  EXPECT_EQ(stopped.get(), 8);
  // s11 was never taken, so it has no status at all, neither measuring nor unavailable.
  EXPECT_FALSE(PickerRttRefresher::statusOf(refresherCountry("x", {"s11"}).packages));
  EXPECT_FALSE(PickerRttRefresher::statusOf(refresherCountry("x", {"unseen"}).packages));
}

TEST_F(RefresherTest, TheSwitchOffMeasuresNothing) {
  PickerRttRefresher::enabled() = false;
  auto run = refresh({refresherCountry("DE", {"a"})});
  clock.runUntilIdle();
  ASSERT_TRUE(run.done());
  EXPECT_EQ(run.get(), 0);
  EXPECT_TRUE(probe->measured.empty());
  EXPECT_FALSE(PickerRttRefresher::statusOf(refresherCountry("x", {"a"}).packages));
}

}  // namespace
}  // namespace quelvo
