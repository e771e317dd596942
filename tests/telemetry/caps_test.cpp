/*
 * Checks how JournalAdmission admits or refuses single events and how TelemetryCaps takes limits
 * from the server. The tests hand admit() a made-up time, event size and journal size, so window
 * edges are hit to the millisecond without waiting. A refusal comes back as a reason text and
 * nullopt means admitted; refusals are also tallied per queue until takeSummaries() hands them
 * out. The limits are static and outlast a fixture, while the windows live in the JournalAdmission
 * object.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "services/telemetry/telemetry_caps.h"

namespace quelvo::testing {
namespace {

class CapsTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so admission starts with empty windows. The static
  // limits need this reset on both sides, or a limit applied in one test would reach the next.
  void SetUp() override { TelemetryCaps::resetForTest(); }
  void TearDown() override { TelemetryCaps::resetForTest(); }
  JournalAdmission admission;
  const int64_t t0 = 1'800'000'000'000;  // on a whole hour
};

TEST_F(CapsTest, AggregatedAndKeyEventsAlwaysEnter) {
  EXPECT_EQ(admission.admit(true, 10, "ui_interaction", t0, kJournalByteCap * 2, "q"),
            std::nullopt);
  EXPECT_EQ(admission.admit(false, 10, "login_failed", t0, kJournalByteCap * 2, "q"), std::nullopt);
  EXPECT_FALSE(admission.hasDropped());
}

TEST_F(CapsTest, HourlyCapAndItsWindow) {
  int refused = 0;
  // 5,000 events 700 ms apart end at 3,499,300 ms, still inside the hour, with at most 2 in a
  // second and 86 in a minute.
  for (int i = 0; i < 5000; ++i) {
    // Spread over the hour so the per-second and per-name caps stay quiet.
    const int64_t at = t0 + i * 700;
    if (admission.admit(false, 10, "ui_interaction", at, 0, "q")) ++refused;
  }
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(admission.admit(false, 10, "ui_interaction", t0 + 3'599'000, 0, "q"), "hourly_capped");
  EXPECT_EQ(admission.admit(false, 10, "ui_interaction", t0 + 3'600'000, 0, "q"), std::nullopt);
}

TEST_F(CapsTest, PerSecondCapCountsRefusalsOfEarlierSteps) {
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(admission.admit(false, 10, "api_request_started", t0, 0, "q"), std::nullopt);
  // The 51st event: 999 ms after the first is still the same window, 1,000 ms opens a new one.
  EXPECT_EQ(admission.admit(false, 10, "api_request_started", t0 + 999, 0, "q"), "rate_capped");
  EXPECT_EQ(admission.admit(false, 10, "api_request_started", t0 + 1000, 0, "q"), std::nullopt);

  // A "ui_interaction" refused by the second window still used one of the hour's 5,000.
  JournalAdmission a;
  for (int i = 0; i < 51; ++i) a.admit(false, 10, "ui_interaction", t0, 0, "q");
  EXPECT_EQ(a.perHour.windowCount, 51);
}

TEST_F(CapsTest, NameRateAndServerLimits) {
  // These 300 fall within 300 ms, so this name is not stopped at 50 in a second as
  // api_request_started is; the 301st in the minute is refused.
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(admission.admit(false, 10, "navigation_changed", t0 + i, 0, "q"), std::nullopt);
  }
  EXPECT_EQ(admission.admit(false, 10, "navigation_changed", t0 + 400, 0, "q"), "name_rate_capped");
  // Zero turns the per-name cap off instead of being ignored as too low, as 30 is.
  TelemetryCaps::applyServerLimits({{"name_per_minute", 0}});
  EXPECT_EQ(admission.admit(false, 10, "navigation_changed", t0 + 500, 0, "q"), std::nullopt);
}

TEST_F(CapsTest, OverflowWhateverTheWindows) {
  // 100 bytes on top of cap - 99 is one byte over; on top of cap - 100 they fill the journal
  // exactly and are let in.
  EXPECT_EQ(admission.admit(false, 100, "api_request_finished", t0, kJournalByteCap - 99, "q"),
            "overflow");
  EXPECT_EQ(admission.admit(false, 100, "api_request_finished", t0, kJournalByteCap - 100, "q"),
            std::nullopt);
}

TEST_F(CapsTest, ServerLimitsTable) {
  LogCapture log;
  struct Case {
    nlohmann::json limits;
    int64_t perMinute;
  } cases[] = {
      {{{"name_per_minute", 30}}, 300},     {{{"name_per_minute", 120.7}}, 120},
      {{{"name_per_minute", 200000}}, 120}, {{{"name_per_minute", "90"}}, 120},
      {nlohmann::json::array(), 120},
  };
  // The order of the cases matters because the limit carries over: 30 is ignored and leaves the
  // default 300, 120.7 is cut to 120, and the unusable values after it leave that 120 standing.
  for (const auto& c : cases) {
    TelemetryCaps::applyServerLimits(c.limits);
    EXPECT_EQ(TelemetryCaps::namePerMinute(), c.perMinute) << c.limits.dump();
  }
  EXPECT_TRUE(log.contains("[telemetry] name_per_minute=30 below 60 ignored"));

  TelemetryCaps::applyServerLimits({{"limited_names", {"ui_interaction", "login_failed"}}});
  EXPECT_TRUE(TelemetryCaps::isLimited("ui_interaction"));
  EXPECT_FALSE(TelemetryCaps::isLimited("api_request_started"));
  EXPECT_TRUE(log.contains("[telemetry] limited name login_failed not in the app list ignored"));
  // A list with a number in it does not replace the earlier one, so ui_interaction stays limited;
  // the empty list further down is valid and clears it.
  TelemetryCaps::applyServerLimits({{"limited_names", {"api_request_started", 5}}});
  EXPECT_TRUE(TelemetryCaps::isLimited("ui_interaction"));
  TelemetryCaps::applyServerLimits({{"limited_names", nlohmann::json::array()}});
  EXPECT_FALSE(TelemetryCaps::isLimited("ui_interaction"));
  EXPECT_FALSE(TelemetryCaps::isLimited("diagnostic_storage_failed"));
}

TEST_F(CapsTest, SummariesAtMostOncePerMinutePerQueue) {
  for (int i = 0; i < 51; ++i) admission.admit(false, 7, "api_request_started", t0, 0, "q");
  auto first = admission.takeSummaries(false, t0, "q");  // never summarised: at once
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].dump(),
            R"({"reason":"rate_capped","occurrence_count":1,"discarded_bytes":7,"ok":false})");

  admission.admit(false, 7, "api_request_started", t0 + 10, 0, "q");
  admission.admit(false, 7, "api_request_finished", t0 + 10, kJournalByteCap, "q");
  EXPECT_TRUE(admission.takeSummaries(false, t0 + 30'000, "q").empty());
  EXPECT_EQ(admission.queuesWithDrops(), std::vector<std::string>{"q"});
  // The minute runs from the summary taken at t0. The call at 30 s got nothing but kept the drops,
  // so both reasons come out here, and taking them empties the tally.
  auto later = admission.takeSummaries(false, t0 + 60'000, "q");
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0]["reason"], "rate_capped");
  EXPECT_EQ(later[1]["reason"], "overflow");
  EXPECT_FALSE(admission.hasDropped());
}

}  // namespace
}  // namespace quelvo::testing
