// Saves nopay_settings_single.png, nopay_settings_pair_pending.png,
// nopay_change_location_trial.png, nopay_best_intro.png, nopay_best_measuring.png,
// nopay_best_download.png, nopay_best_results.png and nopay_best_failed.png.
#include <map>
#include <set>

#include "features/best_location/best_location_events.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "features/nopay/settings/nopay_best_location_page.h"
#include "features/nopay/settings/nopay_server_settings_page.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/rtt_vantage/rtt_vantage.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Answers after a short real pause; regions in `hang` answer only when released.
class NopayScreenProbe : public LocationProbe {
 public:
  // A package without a location is probed as the empty region, which has no time in these tests
  // and so gives no answer.
  Task<std::optional<ProbeDuration>> measure(const VpnPackage& p) override {
    return run(this, p.location.value_or(""));
  }
  // A static coroutine that takes the region by value, so the string lives in the coroutine's
  // frame. The package reference given to measure may be gone by the time the pause ends.
  static Task<std::optional<ProbeDuration>> run(NopayScreenProbe* self, std::string region) {
    if (self->hang.contains(region)) {
      auto wait = self->release.future();
      co_await wait;
    }
    co_await sleep(std::chrono::milliseconds(40));
    // Looked up after the waits, so a change to the map during a probe still takes effect. A
    // region without an entry counts as a failed probe.
    auto a = self->ms.find(region);
    if (a == self->ms.end()) co_return std::nullopt;
    co_return ProbeDuration(std::chrono::milliseconds(a->second));
  }
  std::map<std::string, int> ms;
  std::set<std::string> hang;
  Completer<void> release;
};

// Reports one step of progress and then stays open, so the download view stands still while its
// picture is taken. Only cancel ends it, with an error and no bytes.
class NopayScreenDownloads : public HttpsDownloadProbe {
 public:
  Task<DownloadMeasurement> measure(VpnPackage, Progress progress) override {
    // 19 MiB in 2.1 seconds is about 76 Mbit/s.
    progress(DownloadStage::downloading, 19 * 1048576, 2100ms);
    // Each measurement gets its own completer, because an earlier one may already be completed.
    // Cancel therefore reaches only the latest measurement.
    release = Completer<DownloadMeasurement>();
    return release.future();
  }
  void cancel() override {
    release.complete(DownloadMeasurement{0, 0us, std::string("cancelled")});
  }
  Completer<DownloadMeasurement> release;
};

// Answers a local-direct change only when released.
class NopayScreenEngine : public FakeNopayEngine {
 public:
  Task<bool> setLocalDirect(bool on) override {
    // The call is logged at once although its answer is held back, so the page stays in its
    // applying state.
    calls.push_back(std::string("setLocalDirect ") + (on ? "true" : "false"));
    return local.future();
  }
  Completer<bool> local;
};

// The id also serves as region and label. The probe's times are keyed by region, so the same short
// ids can be used everywhere.
NopayLocationOption screenOption(std::string id, std::string code, std::string name,
                                 std::string city, bool current = false) {
  NopayLocationOption o;
  o.id = id;
  o.country = code;
  o.countryName = std::move(name);
  o.cityName = std::move(city);
  o.region = id;
  o.label = id;
  o.probeUrl = "https://probe.test/" + id;
  o.current = current;
  return o;
}

// Reports the same network on every machine, so cached times do not depend on where the tests run.
Task<RttVantage> nopayScreenVantage(std::optional<std::string> c) {
  co_return RttVantage{"net-1", true, c};
}

// A running single connection out of Germany with Russian sites going direct. The pair test copies
// this view and changes only what a pair needs.
NopayHomeView screenView() {
  NopayHomeView v;
  v.stage = NopayHomeStage::running;
  v.exitPlace = {"DE", "Germany", "Frankfurt"};
  v.endsAt = WallTime(std::chrono::hours(490000));
  v.directCountry = "RU";
  v.directCountryName = "Russia";
  v.ruDirect = true;
  v.ipv6 = NopayIpv6State{true, true};
  v.switchesLeft = 2;
  return v;
}

// Replaces the process-wide hooks for cached times, refreshing, network and events with fixed
// ones, and puts them back in TearDown. Each test then opens real pages over the fake engine and
// probes.
class NopayPagesScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base class only leaves the base SetUp, so the rest of this one has to be
    // stopped here.
    if (IsSkipped()) return;
    LocationRttCache::resetForTest();
    // With the refresher off, no background measurement can change the labels while a picture is
    // being taken.
    PickerRttRefresher::enabled() = false;
    RttVantage::reader() = nopayScreenVantage;
    bestLocationEvents() = [](const std::string&, const nlohmann::ordered_json&, bool) {};
    engine.options = {screenOption("de-fra", "DE", "Germany", "Frankfurt", true),
                      screenOption("de-ber", "DE", "Germany", "Berlin"),
                      screenOption("nl-ams", "NL", "Netherlands", "Amsterdam"),
                      screenOption("fi-hel", "FI", "Finland", "Helsinki"),
                      screenOption("se-sto", "SE", "Sweden", "Stockholm")};
    // Stockholm has no time on purpose, so one location fails while the other four give results.
    probe->ms = {{"de-fra", 24}, {"de-ber", 31}, {"nl-ams", 38}, {"fi-hel", 57}};
  }
  void TearDown() override {
    // Answers everything still held back before the pages are torn down, so no page is left
    // waiting on a fake.
    probe->release.complete();
    downloads->cancel();
    engine.local.complete(false);
    ScreenTest::TearDown();
    // The pages go before the engine they read.
    driver.reset();
    host.reset();
    // These hooks outlive the fixture, so they are restored for whatever test runs next in the
    // process.
    bestLocationEvents() = nullptr;
    RttVantage::reader() = RttVantage::_defaultRead;
    PickerRttRefresher::enabled() = true;
    LocationRttCache::resetForTest();
  }
  // Callers keep the returned task in a local while the page is shown, because it stands for the
  // page's own result.
  Task<bool> openBest() {
    // The lambda holds its own share of the probe instead of pointing back to the fixture. The
    // bypass probe is handed this fake as its tunnel probe, so the times shown are the ones set in
    // the fixture.
    auto tunnel = probe;
    auto bypass = std::make_shared<NopayBypassProbe>(kNopayBestSamples, kNopayBypassTimeout,
                                                     &NopayBypassProbe::_channel,
                                                     [tunnel] { return tunnel; });
    auto opened = NopayBestLocationPage::open(*page, source, {bypass, downloads});
    settleOn("nopay-best-start");
    return opened;
  }
  // The page must be on screen, because the found element is used without a check.
  NopayBestLocationPageState& bestPage() {
    auto* e = dynamic_cast<StatefulElement*>(driver->find("nopay-best-page"));
    return static_cast<NopayBestLocationPageState&>(e->state());
  }
  // Returns false when the tap does not land, so the assertion fails at that key and not at some
  // later wait.
  bool tapAndSettle(const std::string& key) {
    if (!driver->tap(key)) return false;
    settle();
    return true;
  }

  // Declared before the source that is built on it, so it is also destroyed after it.
  NopayScreenEngine engine;
  std::shared_ptr<NopayEngineLocationSource> source =
      std::make_shared<NopayEngineLocationSource>(engine);
  std::shared_ptr<NopayScreenProbe> probe = std::make_shared<NopayScreenProbe>();
  std::shared_ptr<NopayScreenDownloads> downloads = std::make_shared<NopayScreenDownloads>();
};

TEST_F(NopayPagesScreens, ServerSettingsSingleAndPairWithAPendingChange) {
  engine.setView(screenView());
  open(kNopayServerSettingsRoute, MakeNopayServerSettingsPage(engine));
  ASSERT_TRUE(settleOn("nopay-settings-change-location"));
  EXPECT_TRUE(driver->shows("Frankfurt", "nopay-settings-place"));
  EXPECT_GT(shoot("nopay_settings_single.png", 0x34D399, 40), 0.0005);  // the direct card
  // Leaves the first settings page, so the keys looked up next belong to the pair's page alone.
  backToFirst();

  auto pair = screenView();
  pair.exitPlace = {"NL", "Netherlands", "Amsterdam"};
  pair.entryPlace = NopayPlace{"RU", "Russia", "Moscow"};
  pair.pairSwitch = NopayPairSwitchView{"RU", "Russia", true};
  pair.ipv6 = NopayIpv6State{false, true};
  engine.setView(pair);
  open(kNopayServerSettingsRoute, MakeNopayServerSettingsPage(engine));
  ASSERT_TRUE(settleOn("nopay-direct-card-switch"));
  // The fake engine gives no answer to setLocalDirect before TearDown, so the applying mark lasts
  // until the picture is taken.
  ASSERT_TRUE(tapAndSettle("nopay-direct-card-switch"));
  ASSERT_TRUE(driver->find("nopay-direct-card-applying"));
  EXPECT_TRUE(driver->shows("Moscow", "nopay-settings-entry"));
  EXPECT_GT(shoot("nopay_settings_pair_pending.png", 0x60A5FA, 40), 0.0001);  // the pair card
}

TEST_F(NopayPagesScreens, TrialChangeLocationWithItsRttLabels) {
  engine.setView(screenView());
  // Times are recorded before the page opens, since the refresher is off and nothing else would
  // supply them. Sweden has none.
  LocationRttCache::record("de-fra", 24, "nopay_pick");
  LocationRttCache::record("nl-ams", 41, "nopay_pick");
  LocationRttCache::record("fi-hel", 63, "nopay_pick");
  auto shown = openNopayChangeLocation(*page, engine);
  ASSERT_TRUE(settleOn("nopay-rtt-np-NL"));
  EXPECT_TRUE(driver->find("nopay-switches-hint"));
  EXPECT_TRUE(driver->find("nopay-rtt-np-DE"));
  EXPECT_GT(shoot("nopay_change_location_trial.png", 0x4CD08A, 40), 0.0001);  // a fast label
}

TEST_F(NopayPagesScreens, BestLocationIntroMeasuringAndDownload) {
  engine.setView(screenView());
  auto opened = openBest();
  EXPECT_GT(shoot("nopay_best_intro.png", 0xFFFFFF, 40), 0.0005);

  // Set before the start, so Stockholm's probe keeps the run going. Helsinki's row can then appear
  // while measuring is still under way.
  probe->hang = {"se-sto"};
  ASSERT_TRUE(tapAndSettle("nopay-best-start"));
  ASSERT_TRUE(driver->waitFor("nopay-best-row-fi-hel"));
  settle();
  EXPECT_GT(shoot("nopay_best_measuring.png", 0xFFFFFF, 40), 0.0005);
  ASSERT_TRUE(tapAndSettle("nopay-best-cancel"));
  // Lets the held probe return, without which the cancelled run could not wind down.
  probe->release.complete();
  ASSERT_TRUE(settleOn("nopay-best-full-speed"));
  ASSERT_TRUE(runMainLoopUntil([&] { return !driver->find("nopay-best-cancel"); }));

  // The cancelled run winds down before the next may start.
  ASSERT_TRUE(runMainLoopUntil([&] { return !bestPage().controller().running(); }));
  settle();
  probe->hang.clear();
  // Full speed is switched on before the start, so this run goes on from the probes to a download.
  ASSERT_TRUE(tapAndSettle("nopay-best-full-speed"));
  ASSERT_TRUE(tapAndSettle("nopay-best-start"));
  ASSERT_TRUE(driver->waitFor("nopay-best-speed"));
  settle();
  EXPECT_GT(shoot("nopay_best_download.png", 0xFFFFFF, 40), 0.0005);
}

TEST_F(NopayPagesScreens, BestLocationResultsWithTheCurrentRowAndFailed) {
  engine.setView(screenView());
  auto opened = openBest();
  ASSERT_TRUE(tapAndSettle("nopay-best-start"));
  ASSERT_TRUE(driver->waitFor("nopay-best-lead"));
  settle();
  // Frankfurt is the current location and also the fastest, with 24 ms against 31, 38 and 57, so
  // its row has to be there among the results.
  EXPECT_TRUE(driver->find("nopay-best-row-de-fra"));
  EXPECT_GT(shoot("nopay_best_results.png", 0x34D399, 40), 0.0005);  // the lead and badge
  backToFirst();

  // The probe is shared with the next page, so emptying its times makes every location fail there
  // and brings up the failed view.
  probe->ms.clear();
  auto again = openBest();
  ASSERT_TRUE(tapAndSettle("nopay-best-start"));
  ASSERT_TRUE(driver->waitFor("nopay-best-failed"));
  settle();
  EXPECT_GT(shoot("nopay_best_failed.png", 0xFFFFFF, 40), 0.0005);
}

}  // namespace
}  // namespace quelvo::testing
