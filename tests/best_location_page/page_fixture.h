/*
 * Runs the real controller and page headless and leaves a record that tests can check. A test
 * scripts the two probes, calls make(), may run the controller to its end with runFirst(), and
 * then opens the page with args() whose callbacks write into the fixture's vectors. make() has to
 * come before args(), since args() copies the controller pointer into what the page gets. The
 * probes are shared with the controller, so changing their maps in a test changes what later
 * measurements return. Process-wide hooks and caches are replaced in SetUp and put back in
 * TearDown, in an order that keeps pending coroutines from outliving what they point to.
 */
#pragma once
// The best-location page over the real controller: fake latency and download probes on the fake
// clock, a small catalogue with the client in "ru", the page in a root navigator, and the
// callbacks and notices recorded.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "features/best_location/best_location_events.h"
#include "features/best_location/screens/best_location_page.h"
#include "localization/translations.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/prefs/prefs.h"
#include "services/rtt_vantage/rtt_vantage.h"
#include "services/speed_test_gate/speed_test_gate.h"
#include "testing/widget_tester.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"
#include "widgets/text_style.h"
#include "widgets/ui_events.h"

namespace quelvo::testing {

using namespace std::chrono_literals;

// Answers each region after `delay` with its scripted ms (nothing: no answer); regions in `hang`
// answer only when released.
class PageProbe : public LocationProbe {
 public:
  // Hands over to a static coroutine that takes the region by value, so the coroutine owns its
  // string and the package may go away while it waits. The package must have a location, as it is
  // dereferenced unchecked.
  Task<std::optional<ProbeDuration>> measure(const VpnPackage& p) override {
    return run(this, *p.location);
  }
  static Task<std::optional<ProbeDuration>> run(PageProbe* self, std::string region) {
    if (self->hang.contains(region)) {
      auto wait = self->release.future();
      co_await wait;
    }
    co_await sleep(self->delay);
    // Looked up after the sleep, so an answer scripted while the measurement is under way still
    // counts. A missing region and a negative value both mean no answer, while 0 is a real latency
    // of 0 ms.
    auto a = self->ms.find(region);
    if (a == self->ms.end() || a->second < 0) co_return std::nullopt;
    co_return ProbeDuration(std::chrono::milliseconds(a->second));
  }
  std::map<std::string, int> ms;
  std::set<std::string> hang;
  // One completer serves all hanging regions, so completing it lets them go together; each then
  // still sleeps for `delay`.
  Completer<void> release;
  Duration delay = 100ms;
};

class PageDownloads : public HttpsDownloadProbe {
 public:
  Task<DownloadMeasurement> measure(VpnPackage package, Progress progress) override {
    return run(this, std::move(package), std::move(progress));
  }
  static Task<DownloadMeasurement> run(PageDownloads* self, VpnPackage package, Progress progress) {
    self->asked.push_back(package.id);
    // The 1500ms is only a reported figure that nothing waits for; the measurement itself takes
    // the two seconds slept below.
    progress(DownloadStage::downloading, 3 * 1048576, 1500ms);
    co_await sleep(2s);
    auto a = self->answers.find(package.id);
    co_return a != self->answers.end() ? a->second : DownloadMeasurement{2500000, 1s, std::nullopt};
  }
  // Does nothing, so a measurement under way still ends through its own sleep.
  void cancel() override {}
  std::map<std::string, DownloadMeasurement> answers;
  // Package ids in the order the measurements began, noted before the answer is known and with
  // repeats kept.
  std::vector<std::string> asked;
};

// Derives the ids that tests and widget keys rely on: "de" with "Frankfurt" gives location
// "de-Frankfurt" and package "p-de-Frankfurt". Spaces stay, as in "p-us-New York".
inline VpnCountry pageCountry(std::string id, std::string name, std::vector<std::string> cities,
                              bool recommended = false) {
  VpnCountry c;
  c.id = id;
  c.flag = upperCase(id, "en");
  c.recommended = recommended;
  c.names = {{"en", name}};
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

// Latencies of the catalogue: ru 10, de-Frankfurt 40, de-Berlin 45, nl 50, fi 90, us 140, pl 200.
inline void fastest(PageProbe& p) {
  // Assigns the whole map, so regions scripted earlier and not listed here stop answering.
  p.ms = {{"ru-Moscow", 10},   {"de-Frankfurt", 40}, {"de-Berlin", 45}, {"nl-Amsterdam", 50},
          {"fi-Helsinki", 90}, {"us-New York", 140}, {"pl-Warsaw", 200}};
}

inline Task<RttVantage> pageVantage(std::optional<std::string> country) {
  co_return RttVantage{"net-1", false, country};
}

// One onPair call reduced to package ids, so that tests compare plain strings; the lists keep the
// order in which the page passed them.
struct PairCall {
  std::string entry;
  std::vector<std::string> exits;
  bool homeDirect = false;
  std::vector<std::pair<std::string, std::string>> rules;  // country, exit package
  std::vector<std::string> newPicks;
};

class BestLocationPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::resetForTest();
    LocationRttCache::resetForTest();
    SpeedTestGate::resetForTest();
    RttVantage::reader() = pageVantage;
    // This hook and the one below capture the fixture, which is why TearDown must unset them
    // before the fixture is destroyed.
    bestLocationEvents() = [this](const std::string& name, const nlohmann::ordered_json&, bool) {
      events.push_back(name);
    };
    ui_events::setHookForTest([this](const std::string& name, const nlohmann::ordered_json& p) {
      if (name == "ui_notice_shown")
        notices.push_back(
            {{"reason", p.value("reason", "")}, {"severity", p.value("severity", "")}});
    });
    tester = std::make_unique<WidgetTester>();
    tester->setSize({480, 2400});
  }
  void TearDown() override {
    // The page is unmounted first, while its controller and clock still exist. Releasing the
    // hanging probes and then advancing 30s, well past the 100ms and 2s sleeps, lets waiting
    // measurements finish before the tester and the controller are dropped.
    tester->pumpWidget(SizedBox(0, 0));
    probe->release.complete();
    tester->clock().advance(30s);
    tester.reset();
    controller.reset();
    ui_events::setHookForTest({});
    bestLocationEvents() = nullptr;
    RttVantage::reader() = RttVantage::_defaultRead;
    LocationRttCache::resetForTest();
  }

  // ru (the client's), de (Frankfurt, Berlin; recommended), nl, fi, us, pl.
  std::vector<VpnCountry> catalogue() const {
    return {pageCountry("ru", "Russia", {"Moscow"}),
            pageCountry("de", "Germany", {"Frankfurt", "Berlin"}, true),
            pageCountry("nl", "Netherlands", {"Amsterdam"}),
            pageCountry("fi", "Finland", {"Helsinki"}),
            pageCountry("us", "United States", {"New York"}),
            pageCountry("pl", "Poland", {"Warsaw"})};
  }
  BestLocationController& make(std::vector<VpnCountry> countries = {}) {
    // An empty list stands for the default catalogue, so a controller without countries cannot be
    // built through this helper.
    if (countries.empty()) countries = catalogue();
    BestLocationControllerOptions options;
    options.clientCountryId = "ru";
    // Reads the field at each call, so a test can flip `current` after the controller is built.
    options.isCurrent = [this] { return current; };
    controller =
        std::make_shared<BestLocationController>(std::move(countries), downloads, probe, options);
    return *controller;
  }
  // Runs the controller to its end before any page is shown.
  void runFirst(BestLocationMode mode) {
    controller->mode = mode;
    auto run = controller->start();
    tester->clock().advance(5s);
    tester->clock().advance(30s);
    // ASSERT_TRUE returns from this helper only; the calling test goes on after a failure here.
    ASSERT_TRUE(run.done());
  }
  // The offered countries overlap the catalogue only in part: FR has no package there, and RU, FI
  // and PL are not offered.
  BestLocationSetup setup(std::set<std::string> owned = {},
                          std::optional<DirectCountry> home = std::nullopt) const {
    return {std::move(owned),
            std::move(home),
            {{"DE", "Germany"}, {"FR", "France"}, {"NL", "Netherlands"}, {"US", "United States"}}};
  }
  BestLocationPageArgs args(Task<BestLocationSetup> first) {
    BestLocationPageArgs a;
    a.controller = controller;
    a.setup = std::move(first);
    a.reloadHome = [this] {
      ++reloads;
      // Read when the page asks, so a test may still set reloadAnswer after calling args().
      return reloadAnswer;
    };
    a.prepareSetup = [this] {
      ++preparations;
      return prepareAnswer;
    };
    a.onPickNew = [this](const LocationLatency& l, bool direct) {
      picksNew.push_back(l.package.id);
      lastDirect = direct;
    };
    a.onUseOwned = [this](const LocationLatency& l, bool direct) {
      usedOwned.push_back(l.package.id);
      lastDirect = direct;
    };
    a.onPair = [this](const LocationLatency& entry, const std::vector<LocationLatency>& exits,
                      bool direct, const std::vector<CustomExit>& rules,
                      const std::vector<LocationLatency>& newPicks) {
      PairCall call{entry.package.id, {}, direct, {}, {}};
      for (const auto& e : exits) call.exits.push_back(e.package.id);
      for (const auto& r : rules) call.rules.emplace_back(r.country, r.exit.package.id);
      for (const auto& n : newPicks) call.newPicks.push_back(n.package.id);
      pairs.push_back(call);
      lastDirect = direct;
    };
    return a;
  }
  void open(BestLocationPageArgs a) {
    shown = std::make_shared<BestLocationPageArgs>(std::move(a));
    // The route builder holds its own reference, so the arguments live as long as the route even
    // if a later open() replaces `shown`.
    auto held = shown;
    tester->pumpWidget(Navigator(
        {.routes = {{"/", [held](BuildContext&,
                                 const RouteSettings&) { return MakeBestLocationPage(*held); }}},
         .root = true}));
    tester->pump();
  }
  void openReady(std::set<std::string> owned = {},
                 std::optional<DirectCountry> home = std::nullopt) {
    open(args(readyTask(setup(std::move(owned), std::move(home)))));
  }
  void close() {
    tester->pumpWidget(SizedBox(0, 0));
    tester->pump();
  }
  BestLocationPageState& page() {
    return tester->stateOf<BestLocationPageState>(Key("best-location-page"));
  }
  // Taps, then lets the page and its views settle.
  void tap(const std::string& key) {
    tester->tap(Key(key));
    settle();
  }
  void settle() {
    tester->pump();
    tester->pump(Duration(400));
  }
  bool shows(const std::string& key) const { return tester->exists(Key(key)); }
  bool showsText(const std::string& text) const { return tester->findText(text) != nullptr; }

  std::unique_ptr<WidgetTester> tester;
  std::shared_ptr<PageProbe> probe = std::make_shared<PageProbe>();
  std::shared_ptr<PageDownloads> downloads = std::make_shared<PageDownloads>();
  std::shared_ptr<BestLocationController> controller;
  std::shared_ptr<BestLocationPageArgs> shown;
  bool current = true;
  std::vector<std::string> events;
  std::vector<nlohmann::json> notices;
  // By default the lookup is already finished and finds no home country.
  DirectCountryLookup reloadAnswer = readyTask(std::optional<DirectCountry>());
  Task<BestLocationSetup> prepareAnswer;
  int reloads = 0, preparations = 0;
  std::vector<std::string> picksNew, usedOwned;
  std::vector<PairCall> pairs;
  // Empty until one of the three callbacks has run, then the flag of the latest, whichever it was.
  std::optional<bool> lastDirect;
};

}  // namespace quelvo::testing
