// The ring fit's step as tables and as a loop over a small model of the home's layout: the air and
// clearance rules, compact mode's hysteresis, the trim's settling, the connect label's room and
// the fold.
#include "pages/home/view/ring_fit.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

TEST(RingFitRules, AirClearanceAndInitialCap) {
  EXPECT_EQ(initialBlockCap(660, airMin(VpnStatusDesign::ring, true), false), 452);
  EXPECT_EQ(initialBlockCap(660, 24, true), 388);
  EXPECT_EQ(initialBlockCap(700, 24, false), std::nullopt);
  EXPECT_EQ(initialBlockCap(200, 24, false), 64);
  EXPECT_EQ(capsuleClearance(VpnStatusDesign::capsule, 0), 36);
  EXPECT_EQ(airFloor(VpnStatusDesign::capsule, false, 0), 36);
  EXPECT_EQ(airMin(VpnStatusDesign::capsule, false), 48);
  EXPECT_EQ(gearClearance(VpnStatusDesign::gearA, true, 0), 0);
  EXPECT_EQ(gearClearance(VpnStatusDesign::gearB, false, 0), 40);
  EXPECT_EQ(airFloor(VpnStatusDesign::ring, false, 0), 24);
  EXPECT_TRUE(shortRingScreen(699, false));
  EXPECT_TRUE(shortRingScreen(900, true));
  EXPECT_FALSE(shortRingScreen(700, false));
}

// A layout whose ring room is `room`: ring slot at 100, a block of 50 (with the label), the sheet
// collapsed by 100.
RingFitMeasurements withRoom(double room, const RingFitState& s, double label = 0) {
  const double gap = s.compact ? 4 : 8;
  const double ringTop = 100, natural = 50 + label, collapsed = 100;
  const double sheetBottom = room + ringTop + (natural - label) + gap + collapsed;
  RingFitMeasurements m;
  m.ringSlot = VBox{ringTop, 200};
  m.naturalBlock = VBox{300, natural};
  m.sheetBox = VBox{0, sheetBottom};
  m.sheetCollapsedPx = collapsed;
  m.ringNaturalSize = 200;
  m.screenHeight = 900;
  if (label > 0) m.connectLabel = VBox{300, label};
  return m;
}

TEST(RingFitStep, CompactModeHasHysteresisAndTvGoesTight) {
  RingFitState s;
  auto r = fitStep(withRoom(119, s), s);
  EXPECT_TRUE(r.state.compact);
  EXPECT_TRUE(r.again);
  s = r.state;
  EXPECT_TRUE(fitStep(withRoom(219, s), s).state.compact);
  r = fitStep(withRoom(220, s), s);
  EXPECT_FALSE(r.state.compact);
  EXPECT_TRUE(r.again);

  RingFitState c;
  c.compact = true;
  auto tv = withRoom(79, c);
  tv.tv = true;
  EXPECT_TRUE(fitStep(tv, c).state.compactTight);
  EXPECT_FALSE(fitStep(withRoom(79, c), c).state.compactTight);
}

TEST(RingFitStep, StopsWithoutItsBoxesAndOnARoomThatIsNotFinite) {
  RingFitState s;
  RingFitMeasurements m = withRoom(200, s);
  m.sheetBox.reset();
  const auto r = fitStep(m, s);
  EXPECT_FALSE(r.again);
  EXPECT_FALSE(r.rebuild);
  m = withRoom(200, s);
  m.sheetCollapsedPx = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(fitStep(m, s).again);
}

TEST(RingFitStep, TheConnectLabelKeepsRoomOnlyWhenTheRingStillHas120) {
  RingFitState s;
  auto keeps = fitStep(withRoom(170, s, 45), s);
  EXPECT_TRUE(keeps.state.connectLabelShown);
  EXPECT_EQ(keeps.state.ringRoom, 125);
  auto gives = fitStep(withRoom(170, s, 55), s);
  EXPECT_FALSE(gives.state.connectLabelShown);
  EXPECT_EQ(gives.state.ringRoom, 170);
  // Settled: the same measurements change nothing.
  const RingFitState settled = keeps.state;
  const auto again = fitStep(withRoom(170, settled, 45), settled);
  EXPECT_FALSE(again.rebuild);
  EXPECT_FALSE(again.again);
}

TEST(RingFitStep, LandmarksCommitTogetherAtTheFirstMove) {
  RingFitState s;
  const auto m = withRoom(200, s);
  const auto first = measureSheetStops(m, s.landmarks);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ringSlotTop, 100);
  EXPECT_EQ(first->belowRingBottom, 350);
  EXPECT_EQ(first->cardsTop, 350);
  EXPECT_FALSE(measureSheetStops(m, *first));
  auto nudged = m;
  nudged.ringSlot->top += 0.4;
  EXPECT_FALSE(measureSheetStops(nudged, *first));
  nudged.ringSlot->top += 0.2;
  EXPECT_DOUBLE_EQ(*measureSheetStops(nudged, *first)->ringSlotTop, 100.6);
}

// The home's layout as the fit sees it: the ring slot sits under the top air, which gives up
// airTrim; the block follows; a fold or an invite banner may be present.
struct Layout {
  double screen = 900, collapsed = 100, block = 50, label = 0, airTop = 100;
  double airMin = 24, airFloor = 24;
  bool invite = false;
  std::optional<VBox> fold;

  RingFitMeasurements measure(const RingFitState& s) const {
    RingFitMeasurements m;
    const double ringTop = airTop - s.airTrim;
    const double ringHeight = s.ringRoom.value_or(200);
    m.ringSlot = VBox{ringTop, ringHeight};
    m.naturalBlock = VBox{ringTop + ringHeight + s.foldSpacer, block + label};
    m.sheetBox = VBox{0, screen};
    if (invite) m.inviteBanner = VBox{screen - collapsed - 60, 56};
    if (label > 0 && s.connectLabelShown) m.connectLabel = VBox{0, label};
    m.fold = fold;
    m.sheetCollapsedPx = collapsed;
    m.ringNaturalSize = 200;
    m.airMin = airMin;
    m.airFloor = airFloor;
    m.screenHeight = screen;
    return m;
  }
};

// Runs fits until one asks for no other; answers the steps taken (0 when it did not settle).
int settle(const Layout& layout, RingFitState& s, std::vector<RingFitState>* trail = nullptr) {
  for (int step = 1; step <= 40; ++step) {
    const auto r = fitStep(layout.measure(s), s);
    s = r.state;
    if (trail) trail->push_back(s);
    if (!r.again && !r.rebuild) return step;
  }
  return 0;
}

TEST(RingFitLoop, ATrimOf20WaitsTwoFramesThenSettles) {
  // A design hiding the connect label on a tall screen: air minimum 64, floor 24.
  Layout layout{.airTop = 100, .airMin = 64, .airFloor = 24, .invite = true};
  // The room is 180: the sheet's usable bottom is the invite banner's top.
  layout.screen = 100 + 180 + 50 + 8 + 100 + 60 - 56 + 56;
  RingFitState s;
  std::vector<RingFitState> trail;
  ASSERT_GT(settle(layout, s, &trail), 0);
  auto trimmed =
      std::find_if(trail.begin(), trail.end(), [](const RingFitState& t) { return t.airTrim > 0; });
  ASSERT_NE(trimmed, trail.end());
  EXPECT_EQ(trimmed->airTrim, 20);
  EXPECT_EQ(trimmed->ringSettleFrames, 2);
  EXPECT_EQ((trimmed + 1)->ringSettleFrames, 1);
  EXPECT_EQ((trimmed + 2)->ringSettleFrames, 0);
  EXPECT_EQ(s.airTrim, 20);

  // The ring design has nothing to trim.
  Layout ring = layout;
  ring.airMin = ring.airFloor = 24;
  RingFitState r;
  ASSERT_GT(settle(ring, r), 0);
  EXPECT_EQ(r.airTrim, 0);
}

TEST(RingFitLoop, AFoldEntersCompactOnceAndPushesTheBlockBelowIt) {
  Layout layout{.screen = 900};
  // 100 of room above the fold: compact once, then clear (100 >= 80).
  layout.fold = VBox{100 + 100 + 50 + 8, 20};
  RingFitState s;
  std::vector<RingFitState> trail;
  ASSERT_GT(settle(layout, s, &trail), 0);
  EXPECT_TRUE(s.compact);
  EXPECT_TRUE(s.foldCompactTried);
  EXPECT_TRUE(s.foldClear);
  EXPECT_EQ(std::count_if(trail.begin(), trail.end(), [](auto& t) { return t.compact; }),
            static_cast<long>(trail.size()));

  // 60 of room: compact does not clear it; the spacer moves the block below the fold.
  Layout low = layout;
  low.fold = VBox{100 + 60 + 50 + 8, 20};
  RingFitState f;
  ASSERT_GT(settle(low, f), 0);
  EXPECT_TRUE(f.compact);
  EXPECT_FALSE(f.foldClear);
  EXPECT_GT(f.foldSpacer, 0);
  EXPECT_EQ(f.ringRoom, low.fold->top - 4 - 100);
}

TEST(RingFitLoop, SettlesForShortAndTallScreens) {
  for (double screen : {560.0, 660.0, 720.0, 1080.0}) {
    SCOPED_TRACE(screen);
    Layout layout{.screen = screen, .collapsed = 180, .block = 120, .label = 40};
    RingFitState s;
    ASSERT_GT(settle(layout, s), 0);
    ASSERT_TRUE(s.ringRoom);
    EXPECT_GE(*s.ringRoom, s.ringMinimum() - 0.5);
  }
}

}  // namespace
}  // namespace quelvo
