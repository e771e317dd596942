// What a picker row shows for a location's round-trip time.
#include <gtest/gtest.h>

#include "features/best_location/location_rtt_label.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "localization/translations.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"

namespace quelvo {
namespace {

using std::chrono::minutes;

// The location "de-fra" is the key that the cache rows and the refresher marks in these tests
// share. With probe false, probeUrl stays unset, and that alone makes the location unmeasurable.
VpnCountry germany(bool probe = true) {
  VpnCountry c;
  c.id = "DE";
  VpnPackage p;
  p.id = "p1";
  p.location = "de-fra";
  p.rawCityId = "fra";
  p.pricing.push_back(Pricing{});
  if (probe) p.probeUrl = "https://probe.test/probe/de-fra";
  c.packages.push_back(p);
  return c;
}

class RttLabelTest : public ::testing::Test {
 protected:
  // Cache and refresher keep static state, so it is cleared on both sides of a test; a leftover
  // row or running mark would change the next label.
  void SetUp() override {
    LocationRttCache::resetForTest();
    PickerRttRefresher::resetForTest();
  }
  void TearDown() override {
    LocationRttCache::resetForTest();
    PickerRttRefresher::resetForTest();
  }
  void show(const VpnCountry& c) {
    // forLocation can yield an empty widget when there is nothing to show, and the 1x1 box then
    // keeps the column's child valid. The nullopt city asks for the country's label.
    Widget label = LocationRttLabel::forLocation(c, std::nullopt);
    t.pumpWidget(Column({label ? label : SizedBox(1, 1)}));
  }
  // Backdates the row against the tester's fake clock, so the age is exact and no real time
  // passes.
  void rowAged(minutes age, int64_t ms = 40) {
    LocationRttCache::_put("de-fra", ms, "picker_probe", t.clock().wallNow() - age, {});
  }
  WidgetTester t;
};

TEST_F(RttLabelTest, SpeedColours) {
  const Color green = Color::rgb(0x4CD08A), amber = Color::rgb(0xE6B84D),
              blue = Color::rgb(0x789BDD);
  // Both limits belong to the faster colour: 60 is still green and 61 amber, 150 still amber and
  // 151 blue.
  const std::vector<std::pair<int64_t, Color>> cases = {
      {45, green}, {60, green}, {61, amber}, {150, amber}, {151, blue}};
  for (const auto& [ms, colour] : cases)
    EXPECT_EQ(LocationRttLabel::speedColor(ms).toArgb(), colour.toArgb()) << ms;
  rowAged(minutes(1), 61);
  show(germany());
  EXPECT_EQ(t.colorOf(byText("61 ms"))->toArgb(), amber.toArgb());
}

TEST_F(RttLabelTest, AnOldValueShowsItsAgeDimmed) {
  struct Case {
    minutes age;
    std::optional<std::string> second;
  };
  // Seven minutes still counts as fresh, eleven shows minutes, and 120 minutes is given as 2
  // hours.
  const std::vector<Case> cases = {
      {minutes(7), std::nullopt},
      {minutes(11), tr("location_rtt_age_min", {{"n", "11"}})},
      {minutes(120), tr("location_rtt_age_h", {{"n", "2"}})},
  };
  for (const auto& c : cases) {
    rowAged(c.age);
    show(germany());
    const Finder label = byKey(Key("location-rtt-DE"));
    ASSERT_TRUE(t.exists(label)) << c.age.count();
    EXPECT_TRUE(t.exists(byText("40 ms")));
    if (c.second) {
      EXPECT_TRUE(t.exists(byText(*c.second))) << c.age.count();
      EXPECT_DOUBLE_EQ(t.opacityOf(byText("40 ms")), 0.6);
    } else {
      // A single Text in the tree means the milliseconds stand alone, with no age beside them.
      EXPECT_EQ(t.count(byTypeName("Text")), 1u);
      EXPECT_DOUBLE_EQ(t.opacityOf(byText("40 ms")), 1.0);
    }
  }
}

TEST_F(RttLabelTest, AStaleValueBeingMeasuredGivesWayToUnavailableOnFailure) {
  rowAged(minutes(20));
  PickerRttRefresher::markSeenForTest("de-fra");
  PickerRttRefresher::markRunningForTest("de-fra", true);
  show(germany());
  EXPECT_TRUE(t.exists(byText("40 ms")));
  EXPECT_TRUE(t.exists(byText(tr("location_rtt_measuring"))));
  EXPECT_DOUBLE_EQ(t.opacityOf(byText("40 ms")), 0.6);

  // The running mark goes first, so that the failure decides the label: the 20-minute-old 40 ms is
  // then replaced by the status text.
  PickerRttRefresher::markRunningForTest("de-fra", false);
  PickerRttRefresher::markFailedForTest("de-fra", t.clock().wallNow());
  show(germany());
  EXPECT_FALSE(t.exists(byText("40 ms")));
  EXPECT_TRUE(t.exists(byKey(Key("location-rtt-status-DE"))));
  EXPECT_EQ(t.textOf(byKey(Key("location-rtt-status-DE"))), tr("location_rtt_unavailable"));

  // A fresh value stays even after a failure.
  rowAged(minutes(1));
  show(germany());
  EXPECT_TRUE(t.exists(byText("40 ms")));
}

TEST_F(RttLabelTest, UnmeasurableShowsOnlyOnceTheRefresherSawIt) {
  // Without a probe address the row stays silent until the refresher has seen the location; only
  // the mark differs between the two halves.
  show(germany(false));
  EXPECT_FALSE(t.exists(byKey(Key("location-rtt-status-DE"))));
  PickerRttRefresher::markSeenForTest("de-fra");
  show(germany(false));
  EXPECT_EQ(t.textOf(byKey(Key("location-rtt-status-DE"))), tr("location_rtt_unmeasured"));
  // A city's label carries the city id.
  auto cities = germany().cities();
  ASSERT_EQ(cities.size(), 1u);
  rowAged(minutes(1));
  t.pumpWidget(Column({LocationRttLabel::forLocation(germany(), cities[0])}));
  EXPECT_TRUE(t.exists(byKey(Key("location-rtt-DE-" + cities[0].cityId))));
}

}  // namespace
}  // namespace quelvo
