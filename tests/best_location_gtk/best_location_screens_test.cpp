// Saves best_location_intro.png, best_location_measuring.png, best_location_download.png
// (download progress), best_location_single.png (results with the owned card),
// best_location_pair_rules.png (the route with rule rows) and best_location_pick_sheet.png.
#include <map>
#include <set>

#include "features/best_location/screens/best_location_page.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/rtt_vantage/rtt_vantage.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Answers after a short real pause; regions in `hang` answer only when released.
class ScreenProbe : public LocationProbe {
 public:
  // The region is copied into the coroutine's own frame, because the package reference may be gone
  // once the coroutine suspends. The package must have a location, and the probe must outlive its
  // pending measurements.
  Task<std::optional<ProbeDuration>> measure(const VpnPackage& p) override {
    return run(this, *p.location);
  }
  static Task<std::optional<ProbeDuration>> run(ScreenProbe* self, std::string region) {
    // Membership is read once, when the measurement begins. Clearing the set later does not wake a
    // waiting region; only completing release does.
    if (self->hang.contains(region)) {
      auto wait = self->release.future();
      co_await wait;
    }
    co_await sleep(std::chrono::milliseconds(60));
    // A region without an entry counts as no answer, not as zero: "pl-Warsaw" ends this way in
    // every run here.
    auto a = self->ms.find(region);
    if (a == self->ms.end()) co_return std::nullopt;
    co_return ProbeDuration(std::chrono::milliseconds(a->second));
  }
  std::map<std::string, int> ms;
  std::set<std::string> hang;
  Completer<void> release;
};

// Reports a download under way and finishes when released.
class ScreenDownloads : public HttpsDownloadProbe {
 public:
  Task<DownloadMeasurement> measure(VpnPackage package, Progress progress) override {
    return run(this, std::move(package), std::move(progress));
  }
  static Task<DownloadMeasurement> run(ScreenDownloads* self, VpnPackage, Progress progress) {
    // The report comes before the wait, so the download view has 23 MiB in 2.4 s to show for as
    // long as the download is held.
    progress(DownloadStage::downloading, 23 * 1048576, 2400ms);
    auto wait = self->release.future();
    co_await wait;
    co_return DownloadMeasurement{30000000, 3s, std::nullopt};
  }
  // Cancelling does not end a held download; it returns only once release is completed.
  void cancel() override {}
  Completer<void> release;
};

// Derives all ids from the country and city: "de" with "Berlin" gives location "de-Berlin" and
// package "p-de-Berlin". The probe's map, the owned sets and the rule rows must use exactly these
// forms.
VpnCountry country(std::string id, std::string name, std::vector<std::string> cities) {
  VpnCountry c;
  c.id = id;
  c.flag = id;
  c.names = {{"en", name}};
  c.recommended = id == "de";
  for (auto& city : cities) {
    VpnPackage p;
    p.location = id + "-" + city;
    p.id = "p-" + *p.location;
    p.cityNames = {{"en", city}};
    p.ready = 1;
    p.probeUrl = "https://probe.test/" + *p.location;
    c.packages.push_back(std::move(p));
  }
  return c;
}

// Stands in for the real network reading, so every run sees the same network id whatever machine
// it runs on.
Task<RttVantage> vantage(std::optional<std::string> c) { co_return RttVantage{"net-1", false, c}; }

class BestLocationScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base ends only the base's SetUp, so this one has to return by itself. TearDown
    // still runs after a skip, which is why it touches only members that exist from construction.
    if (IsSkipped()) return;
    LocationRttCache::resetForTest();
    RttVantage::reader() = vantage;
    probe->ms = {{"ru-Moscow", 12},    {"de-Frankfurt", 38}, {"de-Berlin", 44},
                 {"nl-Amsterdam", 52}, {"fi-Helsinki", 75},  {"us-New York", 131},
                 {"se-Stockholm", 71}};
  }
  // The held coroutines are let go first, since they keep raw pointers to the probe and the
  // downloads. The static reader and cache are put back last, for the tests that follow.
  void TearDown() override {
    probe->release.complete();
    downloads->release.complete();
    ScreenTest::TearDown();
    controller.reset();
    RttVantage::reader() = RttVantage::_defaultRead;
    LocationRttCache::resetForTest();
  }
  // Each call replaces the controller but keeps the same probe and downloads, so their hang sets
  // and completed releases carry over to the next run.
  void make() {
    BestLocationControllerOptions o;
    o.clientCountryId = "ru";
    o.isCurrent = [] { return true; };
    controller = std::make_shared<BestLocationController>(
        std::vector<VpnCountry>{
            country("ru", "Russia", {"Moscow"}), country("de", "Germany", {"Frankfurt", "Berlin"}),
            country("nl", "Netherlands", {"Amsterdam"}), country("fi", "Finland", {"Helsinki"}),
            country("se", "Sweden", {"Stockholm"}), country("us", "United States", {"New York"}),
            country("pl", "Poland", {"Warsaw"})},
        downloads, probe, o);
  }
  Widget page(std::set<std::string> owned = {}) {
    BestLocationPageArgs a;
    a.controller = controller;
    // The setup is ready at once, so a page opened over a finished run can go straight to its
    // results.
    a.setup = readyTask(BestLocationSetup{
        std::move(owned),
        DirectCountry{"ru", "Russia"},
        {{"DE", "Germany"}, {"FR", "France"}, {"GB", "United Kingdom"}, {"US", "United States"}}});
    a.reloadHome = [] { return readyTask(std::optional<DirectCountry>()); };
    a.prepareSetup = [] { return Task<BestLocationSetup>(); };
    a.onPickNew = [](const LocationLatency&, bool) {};
    a.onUseOwned = [](const LocationLatency&, bool) {};
    a.onPair = [](const LocationLatency&, const std::vector<LocationLatency>&, bool,
                  const std::vector<CustomExit>&, const std::vector<LocationLatency>&) {};
    return MakeBestLocationPage(std::move(a));
  }
  void scrollDown(double by) {
    host->view().pointerScroll({200, 400}, {0, by});
    settle();
  }
  std::shared_ptr<ScreenProbe> probe = std::make_shared<ScreenProbe>();
  std::shared_ptr<ScreenDownloads> downloads = std::make_shared<ScreenDownloads>();
  std::shared_ptr<BestLocationController> controller;
};

TEST_F(BestLocationScreens, IntroMeasuringAndDownloadProgress) {
  make();
  open(kBestLocationPageRoute, page());
  ASSERT_TRUE(driver->waitFor("best-location-mode-pair"));
  EXPECT_GT(shoot("best_location_intro.png", 0x4265E8, 40), 0.0005);  // the selected mode
  // The title is the bar's right-hand action, not centred.
  std::optional<Rect> title;
  // Visits the whole element tree. Only elements that are render elements themselves are
  // considered, and the top limit of 56 leaves out the same words further down the page.
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto* r = e.renderObject(); r && dynamic_cast<RenderElement*>(&e) &&
                                    r->debugText() == "Best location" && r->globalRect().top() < 56)
      title = r->globalRect();
    e.visitChildren(walk);
  };
  walk(*host->view().rootElement());
  ASSERT_TRUE(title.has_value());
  // The window is 400 wide, so the title's right edge is expected at 384, give or take 1.
  EXPECT_NEAR(title->right(), 400 - 16, 1);
  EXPECT_GT(title->left(), 200);

  // The start button lies below the fold of this window.
  probe->hang = {"pl-Warsaw"};
  // Warsaw is held back while the other regions answer after 60 ms, so the run cannot leave the
  // measuring view before the picture is taken.
  spawn(controller->start(), "screens run");
  ASSERT_TRUE(driver->waitFor("best-location-progress"));
  settle();
  EXPECT_GT(shoot("best_location_measuring.png", 0xFFFFFF, 40), 0.0005);
  // Cancelling alone leaves Warsaw's measurement pending. It has to be released and the run seen
  // to end before a new controller takes over.
  controller->cancel();
  probe->release.complete();
  ASSERT_TRUE(runMainLoopUntil([&] { return !controller->running(); }));
  backToFirst();

  probe->hang.clear();
  make();
  // Set before the page opens, because a page over a controller without a mode would choose the
  // pair mode.
  controller->mode = BestLocationMode::single;
  controller->setFullCheck(true);
  open(kBestLocationPageRoute, page());
  // This run stops at the first download, which stays held until TearDown, so the progress view
  // stays up.
  spawn(controller->start(), "screens run");
  ASSERT_TRUE(driver->waitFor("best-location-speed-now"));
  settle();
  EXPECT_GT(shoot("best_location_download.png", 0xFFFFFF, 40), 0.0005);
}

TEST_F(BestLocationScreens, SingleResultsWithTheOwnedCard) {
  make();
  controller->mode = BestLocationMode::single;
  // No full check is set, so the run ends without needing the held downloads.
  auto run = controller->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return run.done(); }));
  // Helsinki at 75 ms is the fourth country after Frankfurt 38, Amsterdam 52 and Stockholm 71, so
  // it is outside the three fastest yet near enough to be offered as the owned card. Moscow is
  // faster but lies in the client's own country.
  open(kBestLocationPageRoute, page({"p-fi-Helsinki"}));
  ASSERT_TRUE(driver->waitFor("best-location-owned-fit"));
  EXPECT_GT(shoot("best_location_single.png", 0x4CD08A, 40), 0.0005);  // rank 1 and the card
}

TEST_F(BestLocationScreens, PairRouteWithRuleRowsAndThePickSheet) {
  make();
  controller->mode = BestLocationMode::entryAndExit;
  // Row 1 already has its country and row 2 has none. The row number is part of the widget key, so
  // the tap on "best-location-rule-country-2" below opens the sheet for the second row.
  controller->customExitRows = {{1, "US", "p-us-New York"}, {2, std::nullopt, "p-nl-Amsterdam"}};
  auto run = controller->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return run.done(); }));
  open(kBestLocationPageRoute, page({"p-ru-Moscow"}));
  ASSERT_TRUE(settleOn("best-location-custom-exits"));
  scrollDown(520);
  EXPECT_GT(shoot("best_location_pair_rules.png", 0x4265E8, 40), 0.0005);

  ASSERT_TRUE(driver->tap("best-location-rule-country-2"));
  ASSERT_TRUE(driver->waitFor("best-location-pick-search"));
  settle();
  EXPECT_GT(shoot("best_location_pick_sheet.png", 0xFFFFFF, 40), 0.0005);
}

}  // namespace
}  // namespace quelvo::testing
