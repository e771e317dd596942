// The trial's best-location page over the real controller: the bypass probe falls back to a fake
// tunnel probe on the fake clock, downloads are scripted, and the page's events are read from the
// fake engine's sink.
#include "features/nopay/settings/nopay_best_location_page.h"

#include <gtest/gtest.h>

#include <map>

#include "features/best_location/best_location_events.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/rtt_vantage/rtt_vantage.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeNopayEngine;

// Answers each region after 100 ms with its scripted ms; a missing region does not answer.
class RegionProbe : public LocationProbe {
 public:
  Task<std::optional<ProbeDuration>> measure(const VpnPackage& p) override {
    // Hands over to a static coroutine that takes the region by value: the copy lives in the
    // coroutine's frame, so it outlasts the package reference during the sleep. The probe itself
    // is passed as a plain pointer and must live until the sleep ends.
    return run(this, p.location.value_or(""));
  }
  static Task<std::optional<ProbeDuration>> run(RegionProbe* self, std::string region) {
    co_await sleep(self->delay);
    auto a = self->ms.find(region);
    if (a == self->ms.end()) co_return std::nullopt;
    co_return ProbeDuration(std::chrono::milliseconds(a->second));
  }
  std::map<std::string, int> ms;
  Duration delay = 100ms;
};

// Reports its stage, then answers only when released (or cancelled); with `failWith` each test
// fails at once with that code.
class HeldDownloads : public HttpsDownloadProbe {
 public:
  Task<DownloadMeasurement> measure(VpnPackage package, Progress progress) override {
    asked.push_back(package.id);
    if (failWith) return readyTask(DownloadMeasurement{0, 0us, *failWith});
    // 4 MiB in two seconds is 4 x 1048576 x 8 / 2 = 16,777,216 bits per second, which the page
    // shows as 16.8.
    progress(DownloadStage::downloading, 4 * 1048576, 2s);
    held = Completer<DownloadMeasurement>();
    return held.future();
  }
  void cancel() override { held.complete(DownloadMeasurement{0, 0us, std::string("cancelled")}); }
  Completer<DownloadMeasurement> held;
  std::vector<std::string> asked;
  std::optional<std::string> failWith;
};

NopayLocationOption bestOption(std::string id, std::string country, std::string name,
                               std::string city, std::string region) {
  NopayLocationOption o;
  o.id = std::move(id);
  o.country = std::move(country);
  o.countryName = std::move(name);
  o.cityName = std::move(city);
  // The label differs from the id, so a test can tell which of the two an event reports: best
  // carries de-2-label and to carries nl-1-label.
  o.label = o.id + "-label";
  o.region = region;
  o.probeUrl = "https://probe.test/" + region;
  return o;
}

Task<RttVantage> bestVantage(std::optional<std::string> country) {
  co_return RttVantage{"net-1", true, country};
}

class NopayBestPageTest : public ::testing::Test {
 protected:
  // The cache, the refresher switch, the vantage reader and the event sink are process-wide, so
  // they are set before the first widget is built and put back in TearDown. The empty sink
  // swallows the shared feature's events; the trial's own go to engine.recorded.
  void SetUp() override {
    LocationRttCache::resetForTest();
    PickerRttRefresher::enabled() = false;
    RttVantage::reader() = bestVantage;
    bestLocationEvents() = [](const std::string&, const nlohmann::ordered_json&, bool) {};
    tester = std::make_unique<WidgetTester>();
    tester->setSize({400, 2000});
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  // Captured when pumpWidget builds the home route, so
                                                  // that open() has a context under the navigator from
                                                  // which to open the page.
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    // Berlin twice (the current exit and a faster one), Amsterdam, and Helsinki that never answers.
    auto current = bestOption("de-1", "DE", "Germany", "Berlin", "de-ber");
    current.current = true;
    engine.options = {current, bestOption("de-2", "DE", "Germany", "Berlin", "de-ber2"),
                      bestOption("nl-1", "NL", "Netherlands", "Amsterdam", "nl-ams"),
                      bestOption("fi-1", "FI", "Finland", "Helsinki", "fi-hel")};
    // Keyed by region, not by option id: de-1 answers 30 ms, de-2 20 ms and nl-1 50 ms. fi-hel has
    // no entry, so its probe yields nothing.
    tunnel->ms = {{"de-ber", 30}, {"de-ber2", 20}, {"nl-ams", 50}};
  }
  void TearDown() override {
    // The page goes first, then a held download is ended and the clock runs 30 s, longer than the
    // 20 s delay one test scripts, so sleeping probes finish while their objects still live. The
    // tester is destroyed before the globals are put back.
    tester->pumpWidget(SizedBox(0, 0));
    downloads->cancel();
    tester->clock().advance(30s);
    tester.reset();
    bestLocationEvents() = nullptr;
    RttVantage::reader() = RttVantage::_defaultRead;
    PickerRttRefresher::enabled() = true;
    LocationRttCache::resetForTest();
  }
  // The returned task stays pending while the page is open and ends when it closes: true if the
  // trial moved to another exit, false otherwise.
  Task<bool> open() {
    auto opened = NopayBestLocationPage::open(*home, source, {bypass, downloads});
    tester->pumpAndSettle();
    return opened;
  }
  void tap(const std::string& key) {
    tester->tap(byKey(Key(key)));
    tester->pumpAndSettle();
  }
  void advance(Duration d) {
    tester->clock().advance(d);
    tester->pumpAndSettle();
  }
  bool shown(const std::string& key) { return tester->exists(byKey(Key(key))); }
  std::string text(const std::string& key) { return tester->textOf(byKey(Key(key))); }
  std::vector<NopayJson> events(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& e : engine.recorded.events)
      if (e.name == name) out.push_back(e.props);
    return out;
  }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  FakeNopayEngine engine;
  std::shared_ptr<NopayEngineLocationSource> source =
      std::make_shared<NopayEngineLocationSource>(engine);
  std::shared_ptr<RegionProbe> tunnel = std::make_shared<RegionProbe>();
  // Uses the real channel, which gives no path here, so measuring falls through to the lambda's
  // tunnel probe. The lambda copies the shared pointer at construction, so tunnel has to be
  // declared above this member, and a test changes the script on that object instead of assigning
  // a new one.
  std::shared_ptr<NopayBypassProbe> bypass = std::make_shared<NopayBypassProbe>(
      kNopayBestSamples, kNopayBypassTimeout, &NopayBypassProbe::_channel,
      [probe = tunnel] { return probe; });
  std::shared_ptr<HeldDownloads> downloads = std::make_shared<HeldDownloads>();
};

TEST_F(NopayBestPageTest, TheCurrentCityFirstKeepsTheExitAndClosesWithFalse) {
  auto opened = open();
  EXPECT_EQ(routeNames(*tester).back(), kNopayBestLocationRoute);
  EXPECT_EQ(engine.recorded.events.front().props.value("target", ""), "find_best");
  EXPECT_EQ(text("nopay-best-start"), upperCase(tr("best_location_start"), "en"));
  EXPECT_TRUE(shown("nopay-best-switches"));
  tap("nopay-best-start");
  // The very first run still reports the bypass: the flag goes only with the first measurement.
  ASSERT_EQ(events("nopay_best_location_started").size(), 1u);
  EXPECT_EQ(events("nopay_best_location_started")[0]["via"], "bypass");
  EXPECT_EQ(events("nopay_best_location_started")[0]["locations"], 4);
  // The probes answer after 100 ms of fake time. Two advances with a settle in between carry the
  // run to its end: a wait that starts while the first one settles is covered by the second.
  advance(1s);
  advance(30s);
  ASSERT_TRUE(shown("nopay-best-lead"));
  EXPECT_EQ(text("nopay-best-lead"), tr("nopay.loc.already_best"));
  EXPECT_TRUE(shown("nopay-best-via"));
  // Two results in Berlin are one row, the faster one; Helsinki stays unreachable.
  EXPECT_TRUE(shown("nopay-best-row-de-2"));
  EXPECT_FALSE(shown("nopay-best-row-de-1"));
  EXPECT_TRUE(shown("nopay-best-row-fi-1"));
  EXPECT_EQ(text("nopay-best-apply"), upperCase(tr("nopay.loc.stay", {{"place", "Berlin"}}), "en"));
  const auto finished = events("nopay_best_location_finished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["result"], "done");
  EXPECT_EQ(finished[0]["via"], "tunnel");
  // Counts options, not rows: de-1, de-2 and nl-1 answered, though the two in Berlin share a row.
  EXPECT_EQ(finished[0]["reachable"], 3);
  // The best exit is de-2 and the current one is de-1, yet best_is_current holds, because both
  // stand in Berlin and the place is what is compared. current_ms is still de-1's own 30.
  EXPECT_EQ(finished[0]["best"], "de-2-label");
  EXPECT_EQ(finished[0]["best_is_current"], true);
  EXPECT_EQ(finished[0]["current_ms"], 30);
  tap("nopay-best-apply");
  ASSERT_TRUE(opened.done());
  EXPECT_FALSE(opened.get());
  const auto chosen = events("nopay_best_location_chosen");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0]["current"], true);
  EXPECT_EQ(chosen[0]["ok"], true);
  // Staying closes the page without asking the engine for a switch, although the row shown belongs
  // to de-2.
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "switchTo de-2"), 0);
  // The run's results went to the cache under the page's source.
  ASSERT_TRUE(LocationRttCache::of("nl-ams"));
  EXPECT_EQ(LocationRttCache::of("nl-ams")->source, kNopayBestRttSource);
}

TEST_F(NopayBestPageTest, ALowerRowMovesTheTrialThereAndAFailedSwitchStaysWithItsText) {
  auto opened = open();
  tap("nopay-best-start");
  advance(1s);
  advance(30s);
  tap("nopay-best-row-nl-1");
  EXPECT_EQ(text("nopay-best-apply"),
            upperCase(tr("nopay.loc.go", {{"place", "Amsterdam"}}), "en"));
  engine.switchResult = false;
  tap("nopay-best-apply");
  EXPECT_EQ(text("nopay-best-error"), npTr("apply_failed"));
  EXPECT_FALSE(opened.done());
  engine.switchResult = true;
  tap("nopay-best-apply");
  ASSERT_TRUE(opened.done());
  EXPECT_TRUE(opened.get());
  const auto chosen = events("nopay_best_location_chosen");
  // One event per attempt, the refused one included. place is the row's rank counted from 1:
  // Berlin is first, Amsterdam second.
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0]["ok"], false);
  EXPECT_EQ(chosen[0]["err_code"], "switch_failed");
  EXPECT_EQ(chosen[1]["ok"], true);
  EXPECT_EQ(chosen[1]["place"], 2);
  EXPECT_EQ(chosen[1]["to"], "nl-1-label");
  EXPECT_FALSE(chosen[1].contains("err_code"));
  std::vector<std::string> taps;
  for (const auto& e : engine.recorded.events)
    if (e.name == "nopay_tap") taps.push_back(e.props.value("target", ""));
  // Starting the run and picking the row log no nopay_tap: opening the page logs find_best, and
  // the two presses of the apply button log best_apply.
  EXPECT_EQ(taps, (std::vector<std::string>{"find_best", "best_apply", "best_apply"}));
}

TEST_F(NopayBestPageTest, CancellingTheDownloadEndsTheRunOnceAndShowsTheIntroAgain) {
  auto opened = open();
  tap("nopay-best-full-speed");
  EXPECT_TRUE(source->canFindBest());
  EXPECT_EQ(text("nopay-best-start"), upperCase(tr("speed_start"), "en"));
  tap("nopay-best-start");
  // Long enough for the round trips to finish and the first download to start. The fake holds that
  // download back, which keeps the page on its speed view.
  advance(1s);
  ASSERT_TRUE(shown("nopay-best-cancel-speed"));
  // Downloads run one at a time: the Netherlands waits while Germany's is held.
  EXPECT_EQ(downloads->asked.size(), 1u);
  EXPECT_EQ(text("nopay-best-speed"), "16.8 " + tr("speed_unit"));
  tap("nopay-best-cancel-speed");
  advance(1s);
  EXPECT_TRUE(shown("nopay-best-start"));
  const auto finished = events("nopay_best_location_finished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["result"], "cancelled");
  EXPECT_EQ(finished[0]["full"], true);
  // Back to the change-location page: nothing more is reported.
  tap("nopay-best-back");
  ASSERT_TRUE(opened.done());
  EXPECT_FALSE(opened.get());
  EXPECT_EQ(events("nopay_best_location_finished").size(), 1u);
}

TEST_F(NopayBestPageTest, EveryDownloadFailedFallsBackToTheRttOrder) {
  // Two more German cities without a probe address: counted in the strip, never measured.
  for (const char* city : {"Munich", "Hamburg"}) {
    auto o = bestOption(std::string("de-") + city, "DE", "Germany", city, "");
    // The helper fills probeUrl even for an empty region, so it is cleared by hand to keep the
    // option from being measured.
    o.probeUrl.reset();
    engine.options.push_back(o);
  }
  downloads->failWith = "timeout";
  auto opened = open();
  // The strip counts cities, not options: Berlin's two exits are one, so with Munich and Hamburg
  // Germany has 3 and not 4. A country with a single city shows no number.
  EXPECT_TRUE(tester->exists(byText("Germany \u00b7 3")));
  EXPECT_TRUE(tester->exists(byText("Netherlands")));
  EXPECT_FALSE(tester->exists(byText("Netherlands \u00b7 1")));
  tap("nopay-best-full-speed");
  tap("nopay-best-start");
  advance(1s);
  advance(30s);
  ASSERT_TRUE(shown("nopay-best-speed-fallback"));
  EXPECT_EQ(text("nopay-best-speed-fallback"), tr("speed_fallback"));
  EXPECT_TRUE(tester->exists(byText(tr("nopay.loc.speed_scope"))));
  // One test per country, fastest first; each failed row says so.
  EXPECT_EQ(downloads->asked, (std::vector<std::string>{"de-2", "nl-1"}));
  EXPECT_EQ(tester->findAll(byText(tr("speed_unavailable"))).size(), 2u);
  const auto finished = events("nopay_best_location_finished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["speed_measured"], 0);
  EXPECT_EQ(finished[0]["speed_failed"], 2);
  // With no measured speed the field is left out, not sent as 0.
  EXPECT_FALSE(finished[0].contains("best_mbps"));
  tap("nopay-best-back");
  ASSERT_TRUE(opened.done());
}

TEST_F(NopayBestPageTest, LeavingDuringARunReportsItCancelledAndAnswersFalse) {
  // The test does not advance the clock itself, so with this delay the probes are still waiting
  // when the page is left.
  tunnel->delay = 20s;
  auto opened = open();
  tap("nopay-best-start");
  EXPECT_TRUE(shown("nopay-best-cancel"));
  sendBack(*tester);
  tester->pumpAndSettle();
  ASSERT_TRUE(opened.done());
  EXPECT_FALSE(opened.get());
  const auto finished = events("nopay_best_location_finished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["result"], "cancelled");
}

TEST_F(NopayBestPageTest, NoAnswerFailsTheRunAndRetryMeasuresAfresh) {
  tunnel->ms.clear();
  auto opened = open();
  tap("nopay-best-start");
  advance(1s);
  advance(30s);
  ASSERT_TRUE(shown("nopay-best-failed"));
  EXPECT_EQ(events("nopay_best_location_finished").back()["result"], "failed");
  // Amsterdam alone answers in the second run. The current exit then has no result to compare, so
  // the lead is the pick hint and not already_best.
  tunnel->ms = {{"nl-ams", 50}};
  tap("nopay-best-retry");
  advance(1s);
  advance(30s);
  EXPECT_TRUE(shown("nopay-best-row-nl-1"));
  EXPECT_EQ(text("nopay-best-lead"), tr("nopay.loc.pick_hint"));
  EXPECT_EQ(events("nopay_best_location_started").size(), 2u);
  EXPECT_EQ(events("nopay_best_location_finished").size(), 2u);
  tap("nopay-best-back");
  ASSERT_TRUE(opened.done());
}

// A back press kept past its page (a queued event) must not close the page opened after it.
TEST_F(NopayBestPageTest, AStaleBackPressLeavesThePageOpenedAfterItAlone) {
  auto first = open();
  // Copies the handler out of the widget while the first page still exists; the tap below closes
  // that page.
  auto back = tester->find(byKey(Key("nopay-best-back")))
                  ->widget()
                  .as<PrimaryIconButtonWidget>()
                  ->o.onPressed;
  tap("nopay-best-back");
  ASSERT_TRUE(first.done());
  auto second = open();
  back();
  tester->pumpAndSettle();
  EXPECT_TRUE(shown("nopay-best-start"));
  EXPECT_FALSE(second.done());
}

}  // namespace
}  // namespace quelvo
