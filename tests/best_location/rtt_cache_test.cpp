// The round-trip time cache: validity, reuse, the stored form and its loading, coalesced saves;
// and the vantage context its fresh rows carry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "features/best_location/location_probe.h"
#include "foundation/scheduler.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/prefs/prefs.h"
#include "services/prefs/prefs_backend.h"
#include "services/rtt_vantage/rtt_vantage.h"

namespace quelvo {
namespace {

using std::chrono::seconds;

// Checks the round-trip time cache on a fake clock, in memory and in the text it keeps in Prefs,
// and then the RttVantage values that build the contexts its rows are matched by. This backend
// counts the writes to the cache's own key, which shows several records becoming one save. Cases
// about storage put their text in place with storeWith, call load or record, run the scheduler
// until idle and read the result. The cache and Prefs are process-wide, so the fixture resets both
// before and after a case.
class CountingPrefs : public InMemoryPrefsBackend {
 public:
  using InMemoryPrefsBackend::InMemoryPrefsBackend;
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    // Matched by its ending, so the key is also counted when Prefs puts a prefix before it.
    if (key.ends_with(LocationRttCache::kPrefsKey)) ++writes;
    return InMemoryPrefsBackend::setValue(std::move(type), std::move(key), std::move(value));
  }
  int writes = 0;
};

class RttCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocationRttCache::resetForTest();
    Prefs::resetForTest();
  }
  void TearDown() override {
    clock.runUntilIdle();
    LocationRttCache::resetForTest();
    Prefs::resetForTest();
  }
  // Prefs holding this stored text (and counting the cache's writes).
  std::shared_ptr<CountingPrefs> storeWith(std::optional<std::string> text) {
    auto backend = std::make_shared<CountingPrefs>();
    // Prefs is closed after the backend is installed, so the next Prefs::instance opens on it
    // rather than reusing an open one.
    PrefsBackend::install(backend);
    Prefs::closeForTest();
    if (text) {
      auto prefs = Prefs::instance();
      clock.runUntilIdle();
      auto write = prefs.get()->setString(LocationRttCache::kPrefsKey, *text);
      clock.runUntilIdle();
      // Writing the starting text went through the same counter, so it is set back to count the
      // cache's writes alone.
      backend->writes = 0;
    }
    return backend;
  }
  void load() {
    auto loading = LocationRttCache::load();
    clock.runUntilIdle();
    ASSERT_TRUE(loading.done());
  }
  nlohmann::json stored() {
    auto prefs = Prefs::instance();
    clock.runUntilIdle();
    auto text = prefs.get()->getString(LocationRttCache::kPrefsKey);
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }
  int64_t epochMs(WallTime t) {
    return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
  }

  ScopedFakeScheduler clock;
};

TEST_F(RttCacheTest, ARowPastADayIsAbsentAndNotWrittenByTheNextSave) {
  auto prefs = storeWith(std::nullopt);
  load();
  const WallTime now = clock.wallNow();
  // A day is 86400 s and the limit itself still counts: _put takes both rows, but one second more
  // hides old from of and bestOf, which then gives edge's 50 ms instead of the faster 40.
  ASSERT_TRUE(LocationRttCache::_put("old", 40, "picker_probe", now - seconds(86401), {}));
  ASSERT_TRUE(LocationRttCache::_put("edge", 50, "picker_probe", now - seconds(86400), {}));
  EXPECT_FALSE(LocationRttCache::of("old"));
  EXPECT_TRUE(LocationRttCache::of("edge"));
  EXPECT_EQ(LocationRttCache::bestOf({"old", "edge"})->ms, 50);

  LocationRttCache::record("new", 30, "best_location");
  clock.runUntilIdle();
  const auto rows = stored()["rows"];
  EXPECT_FALSE(rows.contains("old"));
  EXPECT_TRUE(rows.contains("edge"));
  EXPECT_EQ(LocationRttCache::rowsForTest().size(), 2u);
}

TEST_F(RttCacheTest, ThreeRecordsInOneStretchMakeOneWriteHoldingAllThree) {
  auto prefs = storeWith(std::nullopt);
  // The clock stands at 123.9 ms past the second; the stored time drops the fraction and reads
  // 123, not 124.
  clock.setWallClock(WallTime(std::chrono::milliseconds(1'767'225'600'123)) +
                     std::chrono::microseconds(900));
  // Region names are trimmed and lower-cased before use, so this row is stored as de-fra and found
  // again under de-FRA.
  LocationRttCache::record("  DE-Fra ", 40, "picker_probe", {.context = "d:x:de"});
  LocationRttCache::record("nl-ams", 30, "best_location");
  LocationRttCache::record("us-nyc", 90, "nopay_pick");
  LocationRttCache::record("", 10, "x");       // refused: no region
  LocationRttCache::record("fi-hel", 0, "x");  // refused: below 1 ms
  clock.runUntilIdle();
  EXPECT_EQ(prefs->writes, 1);
  const auto text =
      nlohmann::ordered_json::parse(*Prefs::current()->getString(LocationRttCache::kPrefsKey));
  // An ordered parse keeps the keys as written, where plain json would sort them and hide their
  // order. ctx appears only in the row that has a context.
  EXPECT_EQ(text.dump(),
            R"({"v":1,"rows":{"de-fra":{"ms":40,"at":1767225600123,"src":"picker_probe",)"
            R"("ctx":"d:x:de"},"nl-ams":{"ms":30,"at":1767225600123,"src":"best_location"},)"
            R"("us-nyc":{"ms":90,"at":1767225600123,"src":"nopay_pick"}}})");
  EXPECT_EQ(LocationRttCache::of("de-FRA")->ms, 40);

  // A change after the save began queues one more.
  LocationRttCache::recordAll({{"a", 5}, {"b", 6}}, std::nullopt, "best_location");
  clock.runUntilIdle();
  EXPECT_EQ(prefs->writes, 2);
}

TEST_F(RttCacheTest, LoadingSkipsBadRowsAndKeepsTheLaterOfTwoTimes) {
  const WallTime now = clock.wallNow();
  const int64_t t = epochMs(now);
  nlohmann::ordered_json rows = {
      {"zero", {{"ms", 0}, {"at", t}}},
      {"fraction", {{"ms", 12.5}, {"at", t}}},
      {"textual", {{"ms", 12}, {"at", "yesterday"}}},
      {"nosrc", {{"ms", 12}, {"at", t}}},
      {"emptyctx", {{"ms", 13}, {"at", t}, {"src", "best_location"}, {"ctx", ""}}},
      {"older", {{"ms", 14}, {"at", t - 5000}, {"src", "stored"}}},
      {"newer", {{"ms", 15}, {"at", t + 5000}, {"src", "stored"}}},
      {"tie", {{"ms", 16}, {"at", t}, {"src", "stored"}}},
      {"", {{"ms", 17}, {"at", t}}},
      {"notobject", 3},
  };
  storeWith(nlohmann::ordered_json{{"v", 1}, {"rows", rows}}.dump());
  // Each row is in memory at t before the load: stored times 5 s earlier or exactly equal leave it
  // alone, 5 s later replaces it.
  for (const char* region : {"older", "newer", "tie"})
    LocationRttCache::_put(region, 99, "memory", now, std::nullopt);
  const auto before = LocationRttCache::changes().value();
  load();
  // One load announces one change, however many rows it brings in.
  EXPECT_EQ(LocationRttCache::changes().value(), before + 1);

  EXPECT_FALSE(LocationRttCache::of("zero"));
  EXPECT_FALSE(LocationRttCache::of("fraction"));
  EXPECT_FALSE(LocationRttCache::of("textual"));
  // A missing src reads as an empty one and an empty ctx as none; neither costs the row.
  EXPECT_EQ(LocationRttCache::of("nosrc")->source, "");
  EXPECT_FALSE(LocationRttCache::of("emptyctx")->context);
  EXPECT_EQ(LocationRttCache::of("older")->source, "memory");
  EXPECT_EQ(LocationRttCache::of("newer")->source, "stored");
  EXPECT_EQ(LocationRttCache::of("tie")->source, "memory");
  // A second load reads nothing again.
  auto again = LocationRttCache::load();
  clock.runUntilIdle();
  EXPECT_EQ(LocationRttCache::changes().value(), before + 1);
}

TEST_F(RttCacheTest, StoredTextOfTheWrongShapeLoadsNothing) {
  const std::vector<std::string> texts = {"[1,2]", R"({"v":1})", R"({"v":1,"rows":[]})", "not json",
                                          std::string(200, '[')};
  for (const auto& text : texts) {
    LocationRttCache::resetForTest();
    storeWith(text);
    load();
    EXPECT_EQ(LocationRttCache::changes().value(), 0) << text;
    EXPECT_TRUE(LocationRttCache::rowsForTest().empty()) << text;
  }
  // A time out of range ends the load; rows before it stay.
  LocationRttCache::resetForTest();
  // With b merely skipped, c would load too, so a alone shows that the load stopped there. The
  // times of a and c lie 1 ms after the epoch, far more than a day ago, which is why the check
  // reads rowsForTest and not of.
  storeWith(
      R"({"rows":{"a":{"ms":5,"at":1},"b":{"ms":5,"at":99999999999999999},"c":{"ms":5,"at":1}}})");
  load();
  ASSERT_EQ(LocationRttCache::rowsForTest().size(), 1u);
  EXPECT_EQ(LocationRttCache::rowsForTest()[0].first, "a");
}

TEST_F(RttCacheTest, ReuseNeedsTheSameContextAndAnAgeWithinItsWindow) {
  const WallTime now = clock.wallNow();
  struct Case {
    seconds ago;
    std::optional<std::string> rowContext;
    std::optional<std::string> asked;
    bool reusable;
  };
  // Both contexts must be present and equal. The age may run from 600 s down to 60 s in the
  // future, both ends included; 601 and -61 fall outside.
  const std::vector<Case> cases = {
      {seconds(1), "d:a:de", std::nullopt, false}, {seconds(1), "d:a:de", "d:a:de", true},
      {seconds(1), "d:a:de", "d:b:de", false},     {seconds(-60), "d:a:de", "d:a:de", true},
      {seconds(-61), "d:a:de", "d:a:de", false},   {seconds(600), "d:a:de", "d:a:de", true},
      {seconds(601), "d:a:de", "d:a:de", false},   {seconds(1), std::nullopt, "d:a:de", false},
  };
  for (const auto& c : cases) {
    // _put replaces the row whatever its time: the 600 s old row takes the place of the one dated
    // 61 s ahead.
    LocationRttCache::_put("r", 10, "best_location", now - c.ago, c.rowContext);
    EXPECT_EQ(LocationRttCache::reusable("r", c.asked).has_value(), c.reusable)
        << c.ago.count() << " s, asked " << c.asked.value_or("none");
  }
}

TEST_F(RttCacheTest, BestOfKeepsTheFirstRegionOnEqualTimes) {
  const WallTime now = clock.wallNow();
  LocationRttCache::_put("b", 40, "first", now, {});
  LocationRttCache::_put("a", 40, "second", now, {});
  LocationRttCache::_put("c", 41, "third", now, {});
  // b and a tie at 40 ms, so the order of the argument decides, not the names or the order of
  // insertion.
  EXPECT_EQ(LocationRttCache::bestOf({"b", "a", "c"})->source, "first");
  EXPECT_EQ(LocationRttCache::bestOf({"a", "b"})->source, "second");
  EXPECT_FALSE(LocationRttCache::bestOf({"x"}));
}

// Its measurement plays no part here; it exists for isBypass, which lets contextFor build a
// context even inside a tunnel.
class BypassProbe : public LocationProbe {
 public:
  Task<std::optional<ProbeDuration>> measure(const VpnPackage&) override {
    return readyTask(std::optional<ProbeDuration>());
  }
  bool isBypass() const override { return true; }
};
class PlainProbe : public LocationProbe {
 public:
  Task<std::optional<ProbeDuration>> measure(const VpnPackage&) override {
    return readyTask(std::optional<ProbeDuration>());
  }
};

TEST(RttVantage, DigestAndContextFollowTheNetworkAndTheTunnel) {
  EXPECT_EQ(RttVantage::_digest("abc"), "1a47e90b6407373f");
  // Empty text has a digest too, yet an empty fingerprint gives no context below.
  EXPECT_EQ(RttVantage::_digest(""), "811c9dc501000193");
  PlainProbe plain;
  BypassProbe bypass;
  struct Case {
    RttVantage vantage;
    const LocationProbe* probe;
    std::optional<std::string> context;
  };
  // The context is d or b for the kind of probe, the digest, then the country in lower case: abc
  // and DE give d:1a47e90b6407373f:de. An unknown country leaves the end empty. Inside a tunnel a
  // plain probe has no context, while the bypass probe keeps the one it has outside.
  const std::vector<Case> cases = {
      {{"abc", false, "DE"}, &plain, "d:1a47e90b6407373f:de"},
      {{"abc", false, std::nullopt}, &plain, "d:1a47e90b6407373f:"},
      {{"abc", true, "DE"}, &plain, std::nullopt},
      {{"abc", true, "DE"}, &bypass, "b:1a47e90b6407373f:de"},
      {{"abc", false, "DE"}, &bypass, "b:1a47e90b6407373f:de"},
      {{"", false, "DE"}, &plain, std::nullopt},
      {RttVantage::unknown(), &bypass, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.vantage.contextFor(c.probe), c.context) << c.vantage.toString();
}

TEST(RttVantage, CountryAndTunnelNames) {
  std::vector<VpnCountry> countries(3);
  countries[0].id = "NL";
  countries[1].id = "RU";
  countries[1].clientCountry = true;
  countries[2].id = "DE";
  countries[2].clientCountry = true;
  // RU and DE are both marked; the first in the list wins.
  EXPECT_EQ(RttVantage::countryOf(countries), "RU");
  EXPECT_FALSE(RttVantage::countryOf({}));
  // Case does not matter, and the prefix may stand alone or run on into letters and digits; in the
  // second list a hyphen or underscore after it is enough to fail.
  for (const char* name : {"tun0", "Wg0", "tailscale0", "ppp", "zt7abc", "tap1"})
    EXPECT_TRUE(RttVantage::isTunnelInterfaceName(name)) << name;
  for (const char* name : {"eth0", "wlan0", "wg-x", "tun_0", "docker0", "en"})
    EXPECT_FALSE(RttVantage::isTunnelInterfaceName(name)) << name;
  // Without a platform to list interfaces or read the network: no fingerprint, inside a tunnel.
  ScopedFakeScheduler clock;
  auto read = RttVantage::read("DE");
  clock.runUntilIdle();
  EXPECT_EQ(read.get(), (RttVantage{"", true, "DE"}));
  EXPECT_FALSE(read.get().contextFor(nullptr));
}

TEST(RttVantage, AnyVpnNamedInterfaceCountsAsATunnel) {
  struct Case {
    std::vector<NetworkInterface> interfaces;
    bool tunnel;
  };
  const NetworkInterface eth{"eth0", {"192.168.1.20"}, true, false, false};
  // The name decides: wg-home has the same flags as the wg0 of the second case and still does not
  // count, while wg0 counts even without an address.
  const std::vector<Case> cases = {
      {{eth}, false},
      {{eth, {"wg0", {"10.8.0.2"}, true, false, true}}, true},
      {{eth, {"tun0", {"fd00::2"}, true, false, true}}, true},
      {{eth, {"wg0", {}, false, false, true}}, true},
      {{eth, {"tailscale0", {}, true, false, true}}, true},
      {{eth, {"TUN1", {}, true, false, true}}, true},
      {{eth, {"wg-home", {"10.9.0.2"}, true, false, true}}, false},
      {{{"wlan0", {"10.0.0.4"}, true, false, false}, {"docker0", {"172.17.0.1"}, true}}, false},
  };
  for (const auto& c : cases) {
    fake::FakePlatform platform;
    platform.interfaces->interfaces = c.interfaces;
    ScopedFakeScheduler clock;
    auto verdict = RttVantage::_tunnelInterface();
    clock.runUntilIdle();
    EXPECT_EQ(verdict.get(), c.tunnel) << c.interfaces.back().name;
  }
}

}  // namespace
}  // namespace quelvo
