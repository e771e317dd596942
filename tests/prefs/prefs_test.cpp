/*
 * Runs Prefs over two backends, a file store built from the fixture's options and a seeded one in
 * memory, then drives ServerConfigTimer, which keeps its start times in Prefs. The installed
 * backend and the open Prefs are shared by the whole process, so setups replace both and cleanup
 * takes both away again. Calls return tasks, and a result may be read only once the fake scheduler
 * has run until idle.
 */
#include "services/prefs/prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "foundation/log.h"
#include "prefs_fixture.h"
#include "services/server_config_timer.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using testing::PrefsStoreTest;

class PrefsOverStoreTest : public PrefsStoreTest {
 protected:
  void SetUp() override {
    // Install first, then close: the next Prefs::instance() has to open over this store and not
    // hand back an instance from an earlier test.
    PrefsBackend::install(std::make_shared<AtomicPrefsStore>(options()));
    Prefs::closeForTest();
  }
  void TearDown() override {
    Prefs::closeForTest();
    PrefsBackend::install(nullptr);
  }
  Prefs& prefs() { return *finish(Prefs::instance()); }
};

TEST_F(PrefsOverStoreTest, TypedValuesRoundTripThroughTheFileWithThePrefix) {
  // Five entries are readable through Prefs. "flutter.mixed" is no list of strings and "other"
  // lacks the prefix, so both stay hidden but must survive in the file.
  put("", R"({"flutter.name":"Ann","flutter.on":true,"flutter.n":7,"flutter.x":1.5,)"
          R"("flutter.list":["a","b"],"flutter.mixed":[1,"a"],"other":"kept"})");
  Prefs& p = prefs();
  EXPECT_EQ(p.getString("name"), "Ann");
  EXPECT_EQ(p.getBool("on"), true);
  EXPECT_EQ(p.getInt("n"), 7);
  // A stored integer also reads as a double: 7 gives 7.0.
  EXPECT_EQ(p.getDouble("n"), 7.0);
  EXPECT_EQ(p.getDouble("x"), 1.5);
  EXPECT_EQ(p.getStringList("list"), (std::vector<std::string>{"a", "b"}));
  // A wrong type or an unknown key reads as none, never as a crash.
  EXPECT_EQ(p.getInt("name"), std::nullopt);
  EXPECT_EQ(p.getString("missing"), std::nullopt);
  EXPECT_FALSE(p.containsKey("mixed"));
  EXPECT_FALSE(p.containsKey("other"));
  // Names come back without the prefix and in sorted order, not in file order.
  EXPECT_EQ(p.getKeys(), (std::vector<std::string>{"list", "n", "name", "on", "x"}));

  // The task is held and the scheduler not yet run, so the next read can only see the value in
  // memory.
  auto set = p.setString("name", "Bo");
  EXPECT_EQ(p.getString("name"), "Bo");  // memory first, at once
  EXPECT_TRUE(finish(set));
  EXPECT_TRUE(finish(p.remove("on")));
  EXPECT_TRUE(finish(p.setStringList("tags", {"x"})));
  // The whole text is compared, so order counts: "name" keeps its place, "on" is gone, "tags"
  // comes last, and the two hidden entries are still there.
  EXPECT_EQ(text(""),
            R"({"flutter.name":"Bo","flutter.n":7,"flutter.x":1.5,"flutter.list":["a","b"],)"
            R"("flutter.mixed":[1,"a"],"other":"kept","flutter.tags":["x"]})");
}

TEST_F(PrefsOverStoreTest, AFailedOpenIsTriedAgainAndReloadReadsTheStoresMemory) {
  put("", "{not json");
  // Run by hand instead of through prefs(), so that the parse error comes out of get() inside
  // EXPECT_THROW.
  auto first = Prefs::instance();
  clock.runUntilIdle();
  EXPECT_THROW(first.get(), PrefsFormatError);
  // A failed open leaves no current instance behind, which lets the next instance() read the
  // mended file.
  EXPECT_EQ(Prefs::current(), nullptr);

  put("", R"({"flutter.a":"1"})");
  Prefs& p = prefs();
  EXPECT_EQ(p.getString("a"), "1");

  put("", R"({"flutter.a":"changed on disk"})");
  finish(p.reload());
  EXPECT_EQ(p.getString("a"), "1");  // the store's memory is the truth
}

TEST(PrefsForTests, ResetSeedsAnInMemoryBackend) {
  ScopedFakeScheduler clock;
  Prefs::resetForTest({{"seen_intro", true}});
  auto opened = Prefs::instance();
  clock.runUntilIdle();
  EXPECT_EQ(opened.get()->getBool("seen_intro"), true);
  // A reset without values replaces the seeded backend with an empty one, so "seen_intro" is gone.
  Prefs::resetForTest();
  auto again = Prefs::instance();
  clock.runUntilIdle();
  EXPECT_TRUE(again.get()->getKeys().empty());
  PrefsBackend::install(nullptr);
  Prefs::closeForTest();
}

// Provisioning start times ---------------------------------------------------------------------

class ServerConfigTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied into a string because setenv may invalidate the pointer getenv returned. The optional
    // keeps an unset TZ apart from an empty one for TearDown.
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // One time with six decimals, one without, one that is no time, and one key outside the
    // "server_config_start_" prefix.
    Prefs::resetForTest({{"server_config_start_7", std::string("2026-01-01T09:00:00.000000")},
                         {"server_config_start_42", std::string("2026-01-01T09:30:00")},
                         {"server_config_start_bad", std::string("yesterday")},
                         {"unrelated", std::string("x")}});
  }
  void TearDown() override {
    if (savedTz_) {
      setenv("TZ", savedTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    Prefs::closeForTest();
    PrefsBackend::install(nullptr);
  }
  template <class T>
  T finish(const Task<T>& t) {
    clock.runUntilIdle();
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(t.done());
    if constexpr (!std::is_void_v<T>) return t.get();
  }
  std::vector<std::string> keys() { return finish(Prefs::instance())->getKeys(); }

  ScopedFakeScheduler clock;
  std::optional<std::string> savedTz_;
};

TEST_F(ServerConfigTimerTest, FormatTime) {
  // Minutes do not roll over into hours (6000 s is 100:00), and a negative count shows as zero.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "00:00"}, {75, "01:15"}, {59, "00:59"}, {6000, "100:00"}, {-105, "00:00"}};
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(ServerConfigTimer::formatTime(seconds), text) << seconds;
  }
}

TEST_F(ServerConfigTimerTest, StartTimesAreLocalTimeAndSurviveAReadBack) {
  // The fake wall clock starts at 2026-01-01T00:00:00Z: 01:00 in Berlin.
  clock.jumpWallClock(1500ms);
  // Berlin is one hour ahead of UTC in January, so 00:00:01.5Z is stored as 01:00:01.500000.
  finish(ServerConfigTimer::saveConfigStartTime("9"));
  EXPECT_EQ(finish(Prefs::instance())->getString("server_config_start_9"),
            "2026-01-01T01:00:01.500000");
  // Reading turns local time back into the same instant, half second included.
  EXPECT_EQ(finish(ServerConfigTimer::getConfigStartTime("9")), clock.wallNow());

  // Written without fractions by an older version: still local time.
  EXPECT_EQ(finish(ServerConfigTimer::getConfigStartTime("42")),
            WallTime(std::chrono::seconds(1767256200)));  // 08:30 UTC
  // A missing entry and an unreadable one both give none, but only the unreadable one is logged.
  // The order matters: the log must still be empty after the first read.
  LogCapture log;
  EXPECT_EQ(finish(ServerConfigTimer::getConfigStartTime("none")), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(finish(ServerConfigTimer::getConfigStartTime("bad")), std::nullopt);
  EXPECT_TRUE(log.contains("\u26A0\uFE0F [TIMER] Error getting config start time: "));
}

TEST_F(ServerConfigTimerTest, RetainOnlyProvisioningKeepsTheGivenServices) {
  // Drops "7" and "bad" but leaves "unrelated", which does not carry the start-time prefix. An
  // empty list then clears the last start time too.
  finish(ServerConfigTimer::retainOnlyProvisioning({"42"}));
  EXPECT_EQ(keys(), (std::vector<std::string>{"server_config_start_42", "unrelated"}));
  finish(ServerConfigTimer::retainOnlyProvisioning({}));
  EXPECT_EQ(keys(), (std::vector<std::string>{"unrelated"}));
}

}  // namespace
}  // namespace quelvo
