// Typed Mbps caps, a share load's zones and bar measures, and the devices a key limit allows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/share_load.h"
#include "models/speed_limit.h"
#include "widgets/share_load/share_load_bar.h"
#include "widgets/share_load/sharing_capacity.h"

namespace quelvo::testing {
namespace {

using Input = SpeedLimitInputError;
using Zone = ShareLoad::Zone;

// Checks the value functions behind the speed-limit field, the share-load bar and the capacity
// calculator, with no widget involved. Typed text goes through two functions side by side, because
// a number out of range still converts while it also gives an error. Reports go through a helper
// that marks them measured and parses them, and then feed the zone, width, marker and device-count
// functions. Many cases sit on both sides of a boundary, such as 64 and 63 kbps or 10000 and 10001
// devices.
TEST(SpeedLimitInput, ConvertsAndChecksTypedMbps) {
  struct Case {
    std::string text;
    std::optional<int64_t> kbps;
    std::optional<Input> error;
  };
  // The range runs from 64 to 10,000,000 kbps with both ends allowed. 0.0645 Mbps is 64.5 kbps and
  // becomes 65, while 0.06449 is 64.49 and becomes 64. A number too large for the integer stops at
  // its maximum, so it counts as out of range and not as malformed. Blank text has neither a value
  // nor an error, which lets a direction stay unset.
  for (const Case& c : std::vector<Case>{
           {"1", 1000, std::nullopt},
           {"0,5", 500, std::nullopt},
           {" 0.064 ", 64, std::nullopt},
           {"10000", 10'000'000, std::nullopt},
           {"0.0645", 65, std::nullopt},  // half away from zero
           {"0.06449", 64, std::nullopt},
           {"2.", 2000, std::nullopt},
           {".5", 500, std::nullopt},
           {"0.063", 63, Input::range},
           {"10000.001", 10'000'001, Input::range},
           {"0", 0, Input::range},
           {"99999999999999999999999", std::numeric_limits<int64_t>::max(), Input::range},
           {"1.2.3", std::nullopt, Input::invalid},
           {".", std::nullopt, Input::invalid},
           {"1e3", std::nullopt, Input::invalid},
           {"nan", std::nullopt, Input::invalid},
           {"", std::nullopt, std::nullopt},
           {"   ", std::nullopt, std::nullopt},
       }) {
    EXPECT_EQ(speedLimitMbpsToKbps(c.text), c.kbps) << c.text;
    EXPECT_EQ(speedLimitFieldError(c.text), c.error) << c.text;
  }
  const SpeedLimit capped{SpeedLimitMode::limit, 5000, std::nullopt};
  EXPECT_EQ(capped, (SpeedLimit{SpeedLimitMode::limit, 5000, std::nullopt}));
  // The figures match, so the mode alone must make the two unequal.
  EXPECT_NE(capped, (SpeedLimit{SpeedLimitMode::unlimited, 5000, std::nullopt}));
}

// The fields are taken by value, so the added flag stays out of the caller's JSON. An empty
// argument arrives as JSON null, which the index operator turns into an object.
ShareLoad load(nlohmann::json fields) {
  fields["measured"] = true;
  return *ShareLoad::fromJson(fields);
}

TEST(ShareLoadZones, FollowTheReportsThresholds) {
  // Without thresholds in the report, yellow starts at 60 and red at 85; the threshold itself
  // belongs to the higher zone.
  const ShareLoad defaults = load({});
  EXPECT_EQ(defaults.zoneOf(59), Zone::green);
  EXPECT_EQ(defaults.zoneOf(60), Zone::yellow);
  EXPECT_EQ(defaults.zoneOf(84), Zone::yellow);
  EXPECT_EQ(defaults.zoneOf(85), Zone::red);
  // 60, 25 and 15 percent of 200 make 120, 50 and 30.
  const auto bands = shareLoadBandWidths(defaults, 200);
  EXPECT_DOUBLE_EQ(bands[0], 120);
  EXPECT_DOUBLE_EQ(bands[1], 50);
  EXPECT_DOUBLE_EQ(bands[2], 30);

  const ShareLoad moved = load({{"yellow_pct", 50}, {"red_pct", 70}, {"now_pct", 55}});
  EXPECT_EQ(moved.zone(), Zone::yellow);
  EXPECT_EQ(moved.zoneOf(49), Zone::green);
  EXPECT_EQ(moved.zoneOf(70), Zone::red);
  const auto movedBands = shareLoadBandWidths(moved, 100);
  EXPECT_DOUBLE_EQ(movedBands[0], 50);
  EXPECT_DOUBLE_EQ(movedBands[1], 20);
  EXPECT_DOUBLE_EQ(movedBands[2], 30);

  // Inverted and out-of-scale thresholds give empty bands, never negative ones.
  for (const auto& [yellow, red] : std::vector<std::pair<int, int>>{{90, 40}, {-5, 130}}) {
    const auto odd = shareLoadBandWidths(load({{"yellow_pct", yellow}, {"red_pct", red}}), 100);
    for (const double w : odd) EXPECT_GE(w, 0) << yellow << "/" << red;
    // The three bands must fill the track exactly even then, with no gap and no overrun.
    EXPECT_DOUBLE_EQ(odd[0] + odd[1] + odd[2], 100);
  }
}

TEST(ShareLoadBar, FillPeakMarkerAndHourlyBars) {
  // The fill is at least as wide as the thickness, so 0 percent gives 10, but never wider than the
  // track: a track of 4 caps it at 4.
  EXPECT_DOUBLE_EQ(shareLoadFillWidth(load({{"now_pct", 0}}), 300, 10), 10);
  EXPECT_DOUBLE_EQ(shareLoadFillWidth(load({{"now_pct", 50}}), 300, 10), 150);
  EXPECT_DOUBLE_EQ(shareLoadFillWidth(load({{"now_pct", 100}}), 4, 10), 4);

  // A peak equal to or below the current load gets no marker.
  EXPECT_EQ(shareLoadPeakMarkerX(load({{"now_pct", 40}, {"peak_24h_pct", 40}}), 200), std::nullopt);
  EXPECT_EQ(shareLoadPeakMarkerX(load({{"now_pct", 40}, {"peak_24h_pct", 30}}), 200), std::nullopt);
  // The marker starts 1 before its spot and stays 2 short of the right end: 50 percent of 200 is
  // 100, giving 99, and 100 percent gives 198. At 1 percent of 50 the result would be -0.5, so it
  // is held at 0.
  EXPECT_EQ(shareLoadPeakMarkerX(load({{"now_pct", 10}, {"peak_24h_pct", 50}}), 200), 99.0);
  EXPECT_EQ(shareLoadPeakMarkerX(load({{"now_pct", 10}, {"peak_24h_pct", 100}}), 200), 198.0);
  EXPECT_EQ(shareLoadPeakMarkerX(load({{"now_pct", 0}, {"peak_24h_pct", 1}}), 50), 0.0);

  // The -1 entry gets a flat height of 2, a little more than the floor of 1.62 that 0, 1 and 3
  // share. 50 is half of 54, and 120 is held at the full height.
  EXPECT_DOUBLE_EQ(shareLoadHourlyBarHeight(-1), 2);
  for (const int v : {0, 1, 3}) EXPECT_DOUBLE_EQ(shareLoadHourlyBarHeight(v), 0.03 * 54) << v;
  EXPECT_DOUBLE_EQ(shareLoadHourlyBarHeight(50), 27);
  EXPECT_DOUBLE_EQ(shareLoadHourlyBarHeight(120), 54);
  EXPECT_EQ(shareLoadZoneColor(Zone::red), kShareLoadRed);
}

TEST(SharingCapacity, DevicesPerKeyLimit) {
  const ShareLoad keyed = load({{"kestrix_count_semantics", kSharingCapacitySemantics},
                                {"kestrix_key_limit", 3},
                                {"kestrix_key_window_hours", 24}});
  ASSERT_TRUE(sharingCapacityShown(keyed));
  // 9 devices fill three keys of 3 exactly, and a tenth needs a fourth.
  EXPECT_EQ(sharingCapacitySlots(keyed, "9"), 3);
  EXPECT_EQ(sharingCapacitySlots(keyed, "10"), 4);
  EXPECT_EQ(sharingCapacitySlots(keyed, "10000"), 3334);
  EXPECT_EQ(sharingCapacitySlots(keyed, "0010000"), 3334);
  // One empty answer covers what is not a whole number from 1 to 10000, including digits too long
  // for an integer.
  for (const char* bad : {"0", "10001", "x", "", "-3", "99999999999999999999"})
    EXPECT_EQ(sharingCapacitySlots(keyed, bad), std::nullopt) << bad;

  // Each of these reports fails in one way: no key fields, other semantics, a limit of 0 that
  // nothing could be divided by, and no window.
  EXPECT_FALSE(sharingCapacityShown(load({})));
  EXPECT_FALSE(sharingCapacityShown(load({{"kestrix_count_semantics", "per_device"},
                                          {"kestrix_key_limit", 3},
                                          {"kestrix_key_window_hours", 24}})));
  EXPECT_FALSE(sharingCapacityShown(load({{"kestrix_count_semantics", kSharingCapacitySemantics},
                                          {"kestrix_key_limit", 0},
                                          {"kestrix_key_window_hours", 24}})));
  EXPECT_FALSE(sharingCapacityShown(
      load({{"kestrix_count_semantics", kSharingCapacitySemantics}, {"kestrix_key_limit", 3}})));
}

}  // namespace
}  // namespace quelvo::testing
