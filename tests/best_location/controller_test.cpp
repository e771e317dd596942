// The best-location run: targets and reuse of fresh rows under the same vantage, the worker
// count, a slow target, the download picks and the ranking, the rows written back, and the
// events of a run, a cancel and a dispose.
#include <gtest/gtest.h>

#include <map>

#include "features/best_location/best_location_controller.h"
#include "features/best_location/best_location_events.h"
#include "foundation/scheduler.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/prefs/prefs.h"
#include "services/rtt_vantage/rtt_vantage.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Answers after `delay` (or the region's `slow` delay) of fake time with the region's RTT (42 ms
// unless set).
class FakeProbe : public LocationProbe {
 public:
  // The location is read without a test, so the fake may only be asked about packages that have
  // one.
  Task<std::optional<ProbeDuration>> measure(const VpnPackage& p) override {
    return run(this, *p.location);
  }
  // The region is passed by value so that the coroutine keeps its own copy across the sleep; the
  // caller's package may be gone by then. The fake itself is held by a bare pointer and must
  // outlive the call.
  static Task<std::optional<ProbeDuration>> run(FakeProbe* self, std::string region) {
    // Raised before the sleep and lowered after it, so maxInFlight ends up as the greatest number
    // of overlapping calls. The measured list is in order of start, not of answer.
    ++self->inFlight;
    self->maxInFlight = std::max(self->maxInFlight, self->inFlight);
    self->measured.push_back(region);
    auto slow = self->slow.find(region);
    co_await sleep(slow != self->slow.end() ? slow->second : self->delay);
    --self->inFlight;
    // An entry that holds nullopt is returned as it is, which differs from having no entry: that
    // gives 42 ms.
    if (auto a = self->answers.find(region); a != self->answers.end()) co_return a->second;
    co_return ProbeDuration(42ms);
  }
  std::map<std::string, std::optional<ProbeDuration>> answers;
  std::map<std::string, Duration> slow;
  std::vector<std::string> measured;
  Duration delay = 100ms;
  int inFlight = 0;
  int maxInFlight = 0;
};

// Answers each package's scripted measurement after 1 s of fake time.
class FakeDownloadProbe : public HttpsDownloadProbe {
 public:
  Task<DownloadMeasurement> measure(VpnPackage package, Progress progress) override {
    return run(this, std::move(package), std::move(progress));
  }
  static Task<DownloadMeasurement> run(FakeDownloadProbe* self, VpnPackage package,
                                       Progress progress) {
    self->asked.push_back(package.id);
    // Reported before the sleep, so a test that stops the clock within this second sees the
    // downloading stage.
    progress(DownloadStage::downloading, 1000, 500ms);
    co_await sleep(1s);
    auto a = self->answers.find(package.id);
    // A package without a script gets 1,000,000 bytes in one second, which is 8 Mbit/s.
    co_return a != self->answers.end() ? a->second : DownloadMeasurement{1000000, 1s, std::nullopt};
  }
  // Only counts the call. A measurement already asleep still returns its answer when its second is
  // over.
  void cancel() override { ++cancels; }
  std::map<std::string, DownloadMeasurement> answers;
  std::vector<std::string> asked;
  int cancels = 0;
};

// Builds packages that qualify as targets: ready, with a location and with a probe URL. The test
// of a catalogue without targets takes these away one at a time. Ids are the region behind "p-",
// so "de-fra" becomes "p-de-fra".
VpnCountry country(std::string id, std::vector<std::string> regions) {
  VpnCountry c;
  c.id = std::move(id);
  for (auto& region : regions) {
    VpnPackage p;
    p.id = "p-" + region;
    p.location = region;
    p.ready = 1;
    p.probeUrl = "https://probe.test/" + region;
    c.packages.push_back(std::move(p));
  }
  return c;
}

// Turns a speed into the bytes of one second: 80 Mbit/s becomes 10,000,000 bytes.
DownloadMeasurement speed(double mbps) {
  return {static_cast<int64_t>(mbps * 1000000 / 8), 1s, std::nullopt};
}

// Shared by every test of this file, so SetUp puts it back to false. The network stays "net-1"
// throughout; only this flag and the country passed in vary.
bool tunnelVantage = false;
Task<RttVantage> readVantage(std::optional<std::string> country) {
  co_return RttVantage{"net-1", tunnelVantage, country};
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::resetForTest();
    LocationRttCache::resetForTest();
    tunnelVantage = false;
    RttVantage::reader() = readVantage;
    // The hook is global and the lambda holds this fixture, so TearDown has to clear it before the
    // fixture goes away.
    bestLocationEvents() = [this](const std::string& name, const nlohmann::ordered_json& props,
                                  bool) {
      events.push_back({{"name", name}, {"props", props}});
    };
  }
  void TearDown() override {
    // The controller goes first, then the clock runs on so that coroutines still asleep can end
    // while the fakes they point to and the hooks are alive. Clearing the hooks earlier would let
    // that remaining work meet the default ones.
    controller.reset();
    clock.advance(30s);
    bestLocationEvents() = nullptr;
    RttVantage::reader() = RttVantage::_defaultRead;
    LocationRttCache::resetForTest();
  }
  // A second call replaces the controller and so ends the life of the one returned before. The
  // current flag is read when the controller asks, not copied here, so a test can change it in the
  // middle of a run.
  BestLocationController& make(std::vector<VpnCountry> countries,
                               std::optional<std::string> client = std::nullopt) {
    BestLocationControllerOptions options;
    options.clientCountryId = std::move(client);
    options.isCurrent = [this] { return current; };
    controller =
        std::make_unique<BestLocationController>(std::move(countries), downloads, probe, options);
    return *controller;
  }
  // The context that belongs to readVantage's answer outside a tunnel with no country, so rows
  // stored under it match a run made without a client country.
  std::optional<std::string> context() const {
    return RttVantage{"net-1", false, std::nullopt}.contextFor(probe.get());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["name"]);
    return out;
  }
  // Finds the first event of that name, or null. A test that runs twice has to clear the events in
  // between, or it reads those of the first run.
  nlohmann::json event(const std::string& name) const {
    for (const auto& e : events)
      if (e["name"] == name) return e["props"];
    return nullptr;
  }
  std::vector<std::string> rankedIds() const {
    std::vector<std::string> out;
    for (const auto& e : controller->outcome().ranked) out.push_back(e.package.id);
    return out;
  }

  // Declared first and therefore destroyed last, so the clock is still there while the controller
  // and the fakes are torn down.
  ScopedFakeScheduler clock;
  std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
  std::shared_ptr<FakeDownloadProbe> downloads = std::make_shared<FakeDownloadProbe>();
  std::unique_ptr<BestLocationController> controller;
  std::vector<nlohmann::json> events;
  bool current = true;
};

TEST_F(ControllerTest, ACatalogueWithoutTargetsFailsRightAfterTheStartEvent) {
  auto c = country("DE", {"de-fra", "de-ber", "de-muc"});
  // Each package lacks one thing only: the first is not ready, the second has no probe URL, the
  // third has an empty location. Each lack alone must be enough to leave a package out.
  c.packages[0].ready = 0;
  c.packages[1].probeUrl.reset();
  c.packages[2].location = "";
  auto& run = make({c});
  auto task = run.start();
  // The clock is not advanced, so the run has to end without waiting on a timer.
  clock.runUntilIdle();
  ASSERT_TRUE(task.done());
  EXPECT_EQ(run.phase, BestLocationPhase::failed);
  EXPECT_EQ(names(), (std::vector<std::string>{"best_location_test_started",
                                               "best_location_test_finished"}));
  EXPECT_EQ(event("best_location_test_finished")["result"], "failed");
  EXPECT_FALSE(event("best_location_test_finished").contains("best_package_id"));
  EXPECT_TRUE(probe->measured.empty());
}

TEST_F(ControllerTest, FreshRowsOfTheSameVantageAreReusedAndOnlyMeasuredRowsWritten) {
  const WallTime fiveMinutesAgo = clock.wallNow() - 300s;
  // Two of the three targets get rows that are five minutes old and in the matching context, which
  // leaves only fi-hel to be measured.
  LocationRttCache::_put("de-fra", 30, "picker_probe", fiveMinutesAgo, context());
  LocationRttCache::_put("nl-ams", 20, "picker_probe", fiveMinutesAgo, context());
  auto& run =
      make({country("DE", {"de-fra"}), country("NL", {"nl-ams"}), country("FI", {"fi-hel"})});
  auto task = run.start();
  clock.advance(1s);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(probe->measured, std::vector<std::string>{"fi-hel"});
  EXPECT_EQ(event("best_location_test_started")["reused"], 2);
  EXPECT_EQ(run.reused(), 2);
  // The reused result stands ahead of the measured one and keeps the time of its row rather than
  // the time of this run.
  EXPECT_EQ(run.results.at(0).reusedAt, fiveMinutesAgo);
  EXPECT_EQ(run.phase, BestLocationPhase::done);
  EXPECT_EQ(LocationRttCache::of("fi-hel")->source, "best_location");
  EXPECT_EQ(LocationRttCache::of("fi-hel")->context, context());
  // A reused row is not written back; doing so would make a measurement five minutes old look new.
  EXPECT_EQ(LocationRttCache::of("de-fra")->source, "picker_probe");
  EXPECT_EQ(event("best_location_test_finished")["best_package_id"], "p-nl-ams");
  // Reused values compete with measured ones: of 30, 20 and 42 ms, the reused 20 wins.
  EXPECT_EQ(event("best_location_test_finished")["best_ms"], 20);

  // Measuring again without reuse measures every target and still writes with the context.
  events.clear();
  auto again = run.start(false);
  clock.advance(1s);
  ASSERT_TRUE(again.done());
  // The list still holds the one call of the first run, and this run adds three.
  EXPECT_EQ(probe->measured.size(), 4u);
  EXPECT_EQ(event("best_location_test_started")["reused"], 0);
  EXPECT_EQ(LocationRttCache::of("de-fra")->source, "best_location");
  EXPECT_EQ(LocationRttCache::of("de-fra")->context, context());
}

TEST_F(ControllerTest, InATunnelNothingIsReusedAndRowsCarryNoContext) {
  tunnelVantage = true;
  // The row is only a minute old, so its age is not what keeps it from being reused.
  LocationRttCache::_put("de-fra", 30, "picker_probe", clock.wallNow() - 60s, "d:x:de");
  auto& run = make({country("DE", {"de-fra"})});
  auto task = run.start();
  clock.advance(1s);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(probe->measured, std::vector<std::string>{"de-fra"});
  // The new row replaces the seeded one: 42 ms instead of 30, and no context at all.
  EXPECT_EQ(LocationRttCache::of("de-fra")->context, std::nullopt);
  EXPECT_EQ(LocationRttCache::of("de-fra")->ms, 42);
}

TEST_F(ControllerTest, FourWorkersAndASlowTargetIsWaitedFor) {
  // The probe bounds its own requests; the run waits for whatever it answers, however late.
  probe->slow = {{"r3", 40s}};
  std::vector<std::string> regions;
  for (int i = 0; i < 10; ++i) regions.push_back("r" + std::to_string(i));
  auto& run = make({country("SE", regions)});
  int notified = 0;
  auto listening = run.addListener([&] { ++notified; });
  auto task = run.start();
  // r3 is among the first four started and holds one worker. The other three finish the remaining
  // nine targets, at 100 ms each, within 300 ms, so nothing but r3 is open at 39 s.
  clock.advance(39s);
  EXPECT_EQ(run.phase, BestLocationPhase::measuring);
  EXPECT_EQ(run.completed, 9);
  clock.advance(1s);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(probe->maxInFlight, 4);
  EXPECT_EQ(run.phase, BestLocationPhase::done);
  // r3 was the fourth to start but the last to answer, and stands last in the results.
  EXPECT_EQ(run.results.back().package.location, "r3");
  EXPECT_TRUE(run.results.back().reachable);
  EXPECT_EQ(event("best_location_test_finished")["reachable"], 10);
  EXPECT_GE(notified, 10);
  EXPECT_FALSE(run.running());
}

TEST_F(ControllerTest, TheFullCheckPicksDistinctLocationsAbroadAndRanksBySpeed) {
  // With DE as the client's country, de-fra gets no download despite its 5 ms. Of the rest by RTT,
  // fi-tmp is passed over because fi-hel already stands for Finland, so the three picks are
  // fi-hel, nl-ams and se-sto, and pl-waw comes too late.
  probe->answers = {{"de-fra", 5ms},  {"fi-hel", 10ms}, {"fi-tmp", 12ms},
                    {"nl-ams", 30ms}, {"se-sto", 50ms}, {"pl-waw", 60ms}};
  downloads->answers = {
      {"p-fi-hel", {0, 0s, "connection_failed"}}, {"p-nl-ams", speed(80)}, {"p-se-sto", speed(95)}};
  auto& run =
      make({country("DE", {"de-fra"}), country("FI", {"fi-hel", "fi-tmp"}),
            country("NL", {"nl-ams"}), country("SE", {"se-sto"}), country("PL", {"pl-waw"})},
           "DE");
  run.setFullCheck(true);
  EXPECT_TRUE(run.fullCheck);
  auto task = run.start();
  run.setFullCheck(false);  // ignored while a run is on
  // Six probes on four workers take 200 ms, so the first download runs from 0.2 s to 1.2 s and is
  // still under way here. The other two end at 2.2 s and 3.2 s.
  clock.advance(1s);
  EXPECT_EQ(run.speedTotal, 3);
  EXPECT_EQ(run.stage, DownloadStage::downloading);
  EXPECT_EQ(run.speedTarget->package.id, "p-fi-hel");
  clock.advance(5s);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(downloads->asked, (std::vector<std::string>{"p-fi-hel", "p-nl-ams", "p-se-sto"}));
  EXPECT_EQ(run.speedDone, 3);
  // Entries with a measured speed come first, 95 before 80. The rest follow by RTT: 5, 10, 12 and
  // 60 ms. The failed download of fi-hel ranks it among those without a speed and does not push it
  // to the end.
  EXPECT_EQ(rankedIds(), (std::vector<std::string>{"p-se-sto", "p-nl-ams", "p-de-fra", "p-fi-hel",
                                                   "p-fi-tmp", "p-pl-waw"}));
  // The best entry is the lowest RTT whatever the downloads; the top abroad follows the ranking.
  EXPECT_EQ(run.outcome().bestEntry()->package.id, "p-de-fra");
  // Taken from the ranking without the client's country and with one entry per country. Poland
  // would be the fourth, and the list stops at three.
  const auto top = run.outcome().topAbroad();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].package.id, "p-se-sto");
  EXPECT_EQ(top[2].package.id, "p-fi-hel");
  const auto finished = event("best_location_test_finished");
  EXPECT_EQ(finished["speed_measured"], 2);
  EXPECT_EQ(finished["speed_failed"], 1);
  // The event names the head of the ranking, which after a full check can differ from bestEntry:
  // here p-se-sto and not p-de-fra.
  EXPECT_EQ(finished["best_package_id"], "p-se-sto");
  EXPECT_TRUE(finished["full_speed"].get<bool>());
  run.setFullCheck(false);  // ignored once the run is done
  EXPECT_TRUE(run.fullCheck);

  // Without the full check the downloads do not count.
  run.phase = BestLocationPhase::intro;
  // Accepted because the phase was put back to intro first. The order falls back to plain RTT over
  // the results already held, without a new run.
  run.setFullCheck(false);
  EXPECT_EQ(rankedIds().front(), "p-de-fra");
}

TEST_F(ControllerTest, PairModePicksOnePerRegionAndReleasePendingEndsTheDownloads) {
  probe->answers = {{"de-fra", 5ms}, {"de-ber", 6ms}, {"fi-hel", 10ms}};
  // de-fra has the lowest RTT and is asked first. Its pending release stops the downloads, so the
  // other two picks are not asked, yet the run still ends as done.
  downloads->answers = {{"p-de-fra", DownloadMeasurement::releasePending()}};
  auto& run = make({country("DE", {"de-fra", "de-ber"}), country("FI", {"fi-hel"})}, "DE");
  run.mode = BestLocationMode::entryAndExit;
  run.setFullCheck(true);
  auto task = run.start();
  clock.advance(10s);
  ASSERT_TRUE(task.done());
  // Unlike the picks abroad, this mode takes the client's country too and both German regions:
  // de-fra, de-ber and fi-hel.
  EXPECT_EQ(run.speedTotal, 3);
  EXPECT_EQ(downloads->asked, std::vector<std::string>{"p-de-fra"});
  EXPECT_EQ(run.phase, BestLocationPhase::done);
  EXPECT_EQ(run.mode, BestLocationMode::entryAndExit);
}

TEST(BestLocationResult, TopAbroadTakesOnePerCountryOutsideTheClientCountry) {
  BestLocationResult result;
  result.clientCountryId = "DE";
  for (auto [id, ms] : std::vector<std::pair<std::string, int>>{
           {"DE", 20}, {"FI", 30}, {"FI", 35}, {"NL", 40}, {"SE", 50}}) {
    LocationLatency e;
    e.country.id = id;
    e.package.id = id + std::to_string(ms);
    e.rtt = milliseconds(ms);
    e.reachable = true;
    result.ranked.push_back(e);
  }
  std::vector<std::string> ids;
  for (const auto& e : result.topAbroad()) ids.push_back(e.package.id);
  // DE20 is left out as the client's country and FI35 as the second entry for Finland; the order
  // of the ranking is kept.
  EXPECT_EQ(ids, (std::vector<std::string>{"FI30", "NL40", "SE50"}));
  result.clientCountryId.reset();
  EXPECT_EQ(result.topAbroad().front().package.id, "DE20");
}

TEST_F(ControllerTest, CancelSendsOneEventAndALaterDisposeNone) {
  auto& run = make({country("DE", {"de-fra", "de-ber"})});
  auto task = run.start();
  // Both probes have started and are asleep, so the run is cancelled with two locations and none
  // completed.
  clock.runUntilIdle();
  run.cancel();
  EXPECT_EQ(run.phase, BestLocationPhase::intro);
  EXPECT_TRUE(run.running());  // winds down at its next stop test
  // The cancel reaches the download probe even though no download has begun.
  EXPECT_EQ(downloads->cancels, 1);
  run.dispose();
  // The probes wake and answer after the cancel. Those answers must be dropped: no result, no
  // cache row and no further event.
  clock.advance(1s);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(names(), (std::vector<std::string>{"best_location_test_started",
                                               "best_location_test_cancelled"}));
  EXPECT_EQ(event("best_location_test_cancelled")["locations"], 2);
  EXPECT_EQ(event("best_location_test_cancelled")["completed"], 0);
  EXPECT_TRUE(run.results.empty());
  EXPECT_FALSE(LocationRttCache::of("de-fra"));
}

TEST_F(ControllerTest, DisposeMidRunSendsTheCancelledEventOnceAndNothingMore) {
  auto& run = make({country("DE", {"de-fra"})});
  int notified = 0;
  auto listening = run.addListener([&] { ++notified; });
  auto task = run.start();
  clock.runUntilIdle();
  // Counted before the first dispose, so neither dispose itself nor the probe that wakes later may
  // notify the listener.
  const int before = notified;
  run.dispose();
  run.dispose();
  clock.advance(1s);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(notified, before);
  EXPECT_EQ(names().back(), "best_location_test_cancelled");
  EXPECT_EQ(names().size(), 2u);
  // Starting after a dispose gives a task that is already finished, without any turn of the clock.
  auto again = run.start();
  EXPECT_TRUE(again.done());
}

TEST_F(ControllerTest, ARunThatIsNoLongerCurrentStopsSilently) {
  auto& run = make({country("DE", {"de-fra"})});
  auto task = run.start();
  clock.runUntilIdle();
  current = false;
  clock.advance(1s);
  ASSERT_TRUE(task.done());
  // The phase is left as it was and no finished event is sent, because the run found itself out of
  // date when the probe answered. A cancel after that sends nothing either.
  EXPECT_EQ(run.phase, BestLocationPhase::measuring);
  EXPECT_EQ(names(), std::vector<std::string>{"best_location_test_started"});
  run.cancel();
  EXPECT_EQ(names().size(), 1u);
}

}  // namespace
}  // namespace quelvo
