/*
 * Drives the store price lookup through its states and checks the small price and text helpers
 * around it. A lookup starts as a skeleton, then shows a remembered price, a store answer or
 * "missing", while its settled task delivers one final result. Time comes from a fake scheduler
 * and remembered prices from test preferences, so the limits of one and ten seconds pass without
 * real waiting. Tasks still finish on the real main loop, so the tests pump both. A handle must be
 * disposed to stop it from publishing.
 */
#include "features/nopay/store/nopay_store_prices.h"

#include <gtest/gtest.h>

#include <ctime>

#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "quelvo_build_paths.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The hint's own 4.99 differs from the amounts the lookup tests expect, so a result that merely
// echoed the hint would fail.
PriceHint storeHint() {
  PriceHint h;
  h.route = NopayPriceRoute::store;
  h.one = "4.99";
  h.storeProducts = NopayStoreProducts{"vpn.one", std::nullopt, std::nullopt, "vpn.pair"};
  return h;
}

// Preferences are shared by the whole process, so they are reset on both sides of each test.
class NopayStorePricesTest : public ::testing::Test {
 protected:
  NopayStorePricesTest() { Prefs::resetForTest(); }
  ~NopayStorePricesTest() override { Prefs::resetForTest(); }

  // Restarts the preferences with this raw text under the price key, which also lets a test store
  // malformed content.
  void remember(const std::string& text) {
    Prefs::resetForTest({{kNopayStorePriceKey, PrefValue(text)}});
  }
  // Runs the work that is due on the fake scheduler before each check of the condition. Fake time
  // itself does not move here; only advance does that.
  bool pump(const std::function<bool()>& condition) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return condition();
    });
  }

  // Declared before nopayClock so that the fake scheduler is in place when that clock is built and
  // is removed after it.
  ScopedFakeScheduler clock;
  NopayClock nopayClock;
};

// The remembered single price decides the outcome. A pair price alone, as with an empty "one" and
// "$7.99", ends missing, and so does JSON that is not an object.
TEST_F(NopayStorePricesTest, ARememberedPriceShowsAtOnceAndWithoutOneTheLookupEndsMissing) {
  struct Case {
    std::optional<std::string> remembered;
    NopayStorePriceResult expected;
  } cases[] = {
      {R"({"one":"$4.99","pair":null})",
       {NopayPriceState::cached, "$4.99", std::nullopt, false, 0}},
      {R"({"one":"$4.99","pair":"$7.99"})", {NopayPriceState::cached, "$4.99", "$7.99", false, 0}},
      {R"({"one":"","pair":"$7.99"})", {NopayPriceState::missing, std::nullopt, std::nullopt}},
      {R"(["not","an","object"])", {NopayPriceState::missing, std::nullopt, std::nullopt}},
      {std::nullopt, {NopayPriceState::missing, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    if (c.remembered) {
      remember(*c.remembered);
    } else {
      Prefs::resetForTest();
    }
    const auto prices = liveNopayStorePrices(nopayClock);
    const auto handle = prices->begin(storeHint());
    // Even a remembered price is not there yet when begin returns, so the first value is the
    // skeleton.
    EXPECT_EQ(handle->value().value().state, NopayPriceState::skeleton);
    const Task<NopayStorePriceResult> settled = handle->settled();
    // No fake time passes: the store of this desktop answers nothing at once.
    ASSERT_TRUE(runMainLoopUntil([&] { return settled.done(); }));
    NopayStorePriceResult r = settled.get();
    // The wait depends on the run, so it is only bounded here and then zeroed to let the whole
    // result be compared.
    EXPECT_LT(r.waitMs, 1000);
    r.waitMs = 0;
    EXPECT_EQ(r, c.expected) << c.remembered.value_or("(none)");
    EXPECT_EQ(handle->value().value().state, c.expected.state);
    handle->dispose();
  }
}

TEST_F(NopayStorePricesTest, AHangingStoreShowsMissingAtOneSecondAndSettlesAtTen) {
  Completer<std::optional<NopayStorePriceResult>> store;
  NopayStorePrices prices(
      [store](PriceHint, NopayStoreCachedPair, std::function<int64_t()>) { return store.future(); },
      nopayClock);
  const auto handle = prices.begin(storeHint());
  const Task<NopayStorePriceResult> settled = handle->settled();
  // Time may move only once the lookup has set its timers. A timer set after an advance would
  // count from the later moment and shift both limits.
  ASSERT_TRUE(pump([&] { return clock.pendingTimers() >= 2; }));
  // 999 ms must still show the skeleton, and the next millisecond brings "missing" with a wait of
  // exactly 1000.
  clock.advance(milliseconds(999));
  EXPECT_EQ(handle->value().value().state, NopayPriceState::skeleton);
  clock.advance(milliseconds(1));
  EXPECT_EQ(handle->value().value(), (NopayStorePriceResult{NopayPriceState::missing, std::nullopt,
                                                            std::nullopt, false, 1000}));
  // Showing "missing" is only an interim state; the store may still answer until the later limit.
  EXPECT_FALSE(settled.done());
  // One second has already passed, so nine more reach the ten-second limit and a wait of 10000 ms.
  clock.advance(seconds(9));
  ASSERT_TRUE(pump([&] { return settled.done(); }));
  EXPECT_EQ(settled.get().waitMs, 10000);
  // A late answer is still shown, yet the settled result stays the time-out's.
  store.complete(NopayStorePriceResult{NopayPriceState::fresh, "$1", std::nullopt, false, 1});
  ASSERT_TRUE(pump([&] { return handle->value().value().one == "$1"; }));
  EXPECT_EQ(settled.get().state, NopayPriceState::missing);
}

TEST_F(NopayStorePricesTest, AStoreAnswerIsShownAndRemembered) {
  NopayStorePrices prices(
      [](PriceHint, NopayStoreCachedPair, std::function<int64_t()>) {
        return readyTask(std::optional<NopayStorePriceResult>(
            NopayStorePriceResult{NopayPriceState::fresh, "$3.99", std::nullopt, false, 5}));
      },
      nopayClock);
  // Both old prices are remembered before begin, so the test can tell a merged write from one that
  // replaces the pair.
  remember(R"({"one":"$4.99","pair":"$7.99"})");
  const auto handle = prices.begin(storeHint());
  const Task<NopayStorePriceResult> settled = handle->settled();
  ASSERT_TRUE(pump([&] { return settled.done(); }));
  EXPECT_EQ(settled.get().one, "$3.99");
  // Reads the stored prices back through the lookup's own reader, so writing and reading must
  // agree on the format.
  const Task<NopayStoreCachedPair> reading = NopayStorePrices::_readCached();
  ASSERT_TRUE(pump([&] { return reading.done(); }));
  EXPECT_EQ(reading.get().one, "$3.99");
  EXPECT_EQ(reading.get().pair, "$7.99");  // the old pair stays when the store gave none
}

TEST_F(NopayStorePricesTest, AHandleDisposedBeforeTheReadPublishesNothing) {
  remember(R"({"one":"$4.99"})");
  const auto prices = liveNopayStorePrices(nopayClock);
  const auto handle = prices->begin(storeHint());
  int published = 0;
  Subscription listening = handle->value().addListener([&] { ++published; });
  const Task<NopayStorePriceResult> settled = handle->settled();
  handle->dispose();
  // Eleven seconds pass both limits, so a timer that survived the disposal would publish or settle
  // here.
  clock.advance(seconds(11));
  // A read of the remembered price after the handle's: once it is answered, so was the handle's.
  const Task<NopayStoreCachedPair> after = NopayStorePrices::_readCached();
  ASSERT_TRUE(pump([&] { return after.done(); }));
  EXPECT_EQ(published, 0);
  EXPECT_FALSE(settled.done());
}

// Hours are rounded down: 119 minutes give 1 and 120 give 2. A save time later than now, as after
// the clock was set back, gives 0.
TEST(NopayCachedPriceAge, WholeHoursNeverNegative) {
  const WallTime saved{seconds(1'800'000'000)};
  const NopayCachedPrice p{PriceHint{}, saved};
  EXPECT_EQ(p.ageHours(saved + std::chrono::minutes(119)), 1);
  EXPECT_EQ(p.ageHours(saved + std::chrono::minutes(120)), 2);
  EXPECT_EQ(p.ageHours(saved - std::chrono::hours(3)), 0);
}

TEST(NopayPriceInputsTest, OnePriceAndTrialByRoute) {
  NopayPriceInputs in;
  in.hint.route = NopayPriceRoute::gateway;
  in.hint.one = "299";
  in.hint.currency = "RUB";
  in.hint.trialAvailable = true;
  // The two trial flags differ on purpose, so each route shows which one it reads: the hint's for
  // the gateway, the store's for the store.
  in.storeTrialAvailable = false;
  EXPECT_EQ(in.onePrice(), "299 RUB");
  EXPECT_TRUE(in.trialAvailable());
  in.hint.one.clear();
  EXPECT_EQ(in.onePrice(), std::nullopt);
  in.hint.route = NopayPriceRoute::store;
  // A tab and spaces count as no price, while padding around a real price is trimmed away.
  in.storeOne = "  \t ";
  EXPECT_EQ(in.onePrice(), std::nullopt);
  in.storeOne = " $4.99 ";
  EXPECT_EQ(in.onePrice(), "$4.99");
  EXPECT_FALSE(in.trialAvailable());
}

class NopayTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::setAssetsDir(QUELVO_SOURCE_DIR "/assets/i18n");
    Translations::resetForTest();
    Translations::ensureLoaded();
  }
};

TEST_F(NopayTextTest, CountdownsDurationsAndClockTimes) {
  // Minutes do not roll over into hours, so 6000 seconds read 100:00. Negative input is held at
  // zero, and 599 is 9 minutes and 59 seconds.
  const std::pair<int64_t, const char*> countdowns[] = {
      {6000, "100:00"}, {-5, "00:00"}, {65, "01:05"}, {0, "00:00"}, {599, "09:59"}};
  for (const auto& [s, text] : countdowns) EXPECT_EQ(npCountdown(s), text) << s;
  EXPECT_EQ(npDuration(65), tr("nopay.a.dur_min_sec", {{"m", "1"}, {"s", "5"}}));
  // If the key had no translation, both sides of the check above could be the bare key and still
  // match. This line rules that out.
  EXPECT_NE(npDuration(65), "nopay.a.dur_min_sec");
  EXPECT_EQ(npDuration(-3), tr("nopay.a.dur_min_sec", {{"m", "0"}, {"s", "0"}}));
  // Built as local time and converted with mktime, so the expected 09:05 holds in the machine's
  // own time zone. tm_mon counts from zero, and an isdst of -1 lets the library work out summer
  // time.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 1;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_isdst = -1;
  EXPECT_EQ(npClock(std::chrono::system_clock::from_time_t(std::mktime(&local))), "09:05");
}

TEST_F(NopayTextTest, APriceLineWithoutTranslationShowsItsBuiltInTextFilledIn) {
  // "one" occurs twice and both places are filled, while the value of "x" looks like a placeholder
  // and must stay as written.
  const NopayPriceLine line{"nopay.a1.no_such_line",
                            "{one} в месяц, {one} сразу, {x}",
                            {{"one", "299 ₽"}, {"x", "{one}"}}};
  EXPECT_EQ(npPrice(line), "299 ₽ в месяц, 299 ₽ сразу, {one}");
  // When a translation exists it is used, and the built-in text is only the fallback.
  const NopayPriceLine translated{"nopay.a.check_speed", "Скорость", {}};
  EXPECT_EQ(npPrice(translated), tr("nopay.a.check_speed"));
  EXPECT_EQ(npCheckName(NopayCheckCategory::localDirect, "Russia"),
            tr("nopay.a.check_direct", {{"country", "Russia"}}));
  EXPECT_EQ(npCheckName(NopayCheckCategory::video, ""), npTr("check_video"));
}

}  // namespace
}  // namespace quelvo
