// The home ring: its size rule, its face per design and state, and its press rules.
#include "widgets/home/ring/home_ring.h"

#include <gtest/gtest.h>

#include "status_fixture.h"
#include "widgets/cairo_canvas.h"
#include "widgets/home/status/art_loop.h"
#include "widgets/home/status/vpn_status_art.h"
#include "widgets/root_view.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using D = VpnStatusDesign;
using S = ConnectState;

// The natural size comes from the width and the screen and ignores height and fit: it stays 260 in
// each row with width 400 and screen 720. The target then shrinks it to what is available.
TEST(RingSizeRule, BoundsInOrderThenTheFitLimit) {
  struct Case {
    double width, height, screen;
    std::optional<double> fit;
    RingShortMode mode;
    double natural, target;
  };
  // The fit limit has a floor that depends on the mode. A fit of 90 gives 120 with none but 90
  // with compact; a fit of 50 in compact stops at 80, and a fit of 10 in shortest stops at 64. The
  // height caps the target too, so 150 gives 150, and a negative height gives 0 instead of a
  // negative size.
  const std::vector<Case> cases = {{220, 600, 720, std::nullopt, RingShortMode::none, 160, 160},
                                   {400, 600, 720, std::nullopt, RingShortMode::none, 260, 260},
                                   {400, 600, 400, std::nullopt, RingShortMode::none, 192, 192},
                                   {400, 600, 720, 90.0, RingShortMode::none, 260, 120},
                                   {400, 600, 720, 90.0, RingShortMode::compact, 260, 90},
                                   {400, 600, 720, 50.0, RingShortMode::compact, 260, 80},
                                   {400, 600, 720, 10.0, RingShortMode::shortest, 260, 64},
                                   {400, 150, 720, std::nullopt, RingShortMode::none, 260, 150},
                                   {400, -5, 720, std::nullopt, RingShortMode::none, 260, 0}};
  for (const auto& c : cases) {
    const RingSize r = ringSize(c.width, c.height, c.screen, c.fit, c.mode);
    EXPECT_EQ(r.natural, c.natural) << c.width << "x" << c.height;
    EXPECT_EQ(r.target, c.target) << c.width << "x" << c.height;
  }
}

// ConnectState names the action on offer in the idle states' labels, so S::connect is the
// connected ring and S::disconnect the idle one. The assets confirm it: connect uses the on border
// and disconnect the off border.
TEST(RingBorder, TintsByStateAndDesign) {
  EXPECT_EQ(ringBorderLook(D::current, S::disconnect).tint, std::optional<Color>(kRingIdleTint));
  EXPECT_EQ(ringBorderLook(D::ring, S::connect).tint, std::optional<Color>(status_colors::on));
  // The current design leaves the connected border in its image's own colours, while the ring
  // design tints it green.
  EXPECT_FALSE(ringBorderLook(D::current, S::connect).tint);
  EXPECT_FALSE(ringBorderLook(D::ring, S::connecting).tint) << "changes keep the image's colours";
  EXPECT_TRUE(ringBorderLook(D::ring, S::disconnecting).rotating);
  EXPECT_EQ(ringBorderLook(D::ring, S::connecting).asset, ring_assets::busyBorder);
  EXPECT_EQ(ringBorderLook(D::ring, S::disconnect).asset, ring_assets::offBorder);
  EXPECT_EQ(ringBorderLook(D::ring, S::connect).asset, ring_assets::onBorder);
}

// The counters are never reset between calls of show(), so expectations after a second show() are
// totals for the whole test.
class Ring : public StatusTest {
 protected:
  // Enabled and tappable are separate: enabled drives the look and tappable decides whether
  // touches are answered. A blocked ring is dimmed yet tappable, so that a press can still be
  // answered.
  void show(D design, S state, bool enabled, bool tappable, bool pressed = false) {
    t.pumpWidget(loose(MakeHomeRing(
        {.key = Key("ring"),
         .targetSize = 240,
         .face = {.design = design, .ringState = state, .pressed = pressed, .enabled = enabled},
         .tappable = tappable,
         .onPressDown = [this] { ++downs; },
         .onPressCancel = [this] { ++cancels; },
         .onPress = [this] { ++presses; }})));
  }
  int downs = 0, cancels = 0, presses = 0;
};

TEST_F(Ring, ADisabledRingIsDimmedAndOnlyABlockedOneStillAnswers) {
  show(D::current, S::disconnect, false, true);
  EXPECT_NEAR(t.opacityOf(Key("ring-face")), kRingDisabledOpacity, 1e-9);
  t.tap(Key("ring-face"));
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(presses, 1) << "a blocked ring still reaches the press";

  // With tappable off as well, the dimming stays the same but the tap is dropped, so both counters
  // remain at 1 from the blocked ring above.
  show(D::current, S::disconnect, false, false);
  EXPECT_NEAR(t.opacityOf(Key("ring-face")), kRingDisabledOpacity, 1e-9);
  t.tap(Key("ring-face"));
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(presses, 1);
  // The accessible name is the action a press would take, "Connect" for the idle ring and
  // "Disconnect" for the connected one.
  auto node = semanticsLabelled(t, "Connect");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->enabled, std::optional<bool>(false));

  // The pressed look comes from the face data and not from a touch, so the scale is read from the
  // transform widget without any tap.
  show(D::current, S::connect, true, true, true);
  EXPECT_EQ(t.find(Key("ring-press-scale"))->widget().as<TransformWidget>()->o.scale,
            kRingPressedScale);
  EXPECT_NEAR(t.opacityOf(Key("ring-face")), 1, 1e-9);
  EXPECT_TRUE(semanticsLabelled(t, "Disconnect"));
}

TEST_F(Ring, DesignRingConnectedGlowsWithAGreenBorderAndTheShield) {
  show(D::ring, S::connect, true, true);
  EXPECT_TRUE(t.exists(Key("ring-glow")));
  EXPECT_TRUE(t.exists(Key("ring-shield")));
  EXPECT_FALSE(t.exists(Key("ring-centre")));
  // The tint is an option of the border widget, so it is read there and not from painted pixels.
  const auto& border = t.find(Key("ring-border"))->widget().as<RotatingImage>()->o;
  EXPECT_EQ(border.tint, std::optional<Color>(status_colors::on));

  show(D::current, S::connect, true, true);
  EXPECT_FALSE(t.exists(Key("ring-glow")));
  EXPECT_FALSE(t.exists(Key("ring-shield")));
  // The same connected state in the current design shows a centre image in place of the shield,
  // with neither image tinted.
  const auto* centre = t.find(Key("ring-centre"))->widget().as<ImageWidget>();
  EXPECT_EQ(centre->o.asset, ring_assets::centreOn);
  EXPECT_FALSE(centre->o.tint);
  EXPECT_FALSE(t.find(Key("ring-border"))->widget().as<RotatingImage>()->o.tint);

  // Each remaining design changes one part: liquid whitens the centre image, globe has no centre
  // image, and halo leaves out the idle halo because it draws rings of its own.
  show(D::liquid, S::connect, true, true);
  EXPECT_EQ(t.find(Key("ring-centre"))->widget().as<ImageWidget>()->o.tint,
            std::optional<Color>(Colors::white));
  show(D::globe, S::connect, true, true);
  EXPECT_FALSE(t.exists(Key("ring-centre")));
  show(D::halo, S::disconnect, true, true);
  EXPECT_FALSE(t.exists(byType<ConnectIdleHalo>())) << "the halo design has its own rings";
  show(D::current, S::disconnect, true, true);
  EXPECT_TRUE(t.exists(byType<ConnectIdleHalo>()));
}

TEST_F(Ring, ALoopingFrameRepaintsTheMovingLayerAloneWithinTheRingSquare) {
  t.view().setLoopFrameInterval(RootView::kLoopFrameInterval);
  show(D::current, S::disconnect, true, true);
  ASSERT_TRUE(t.exists(byType<ConnectIdleHalo>()));
  const size_t imagesBefore = imagesDrawn();
  t.paintFrame();
  // This full paint proves that the image counter works. Without it, the zero expected in the loop
  // below could also come from a counter that never moves.
  ASSERT_GE(imagesDrawn() - imagesBefore, 3u) << "the background, the border and the centre";
  for (int i = 0; i < 3; ++i) {
    const size_t paints = boundaryContentPaints();
    const size_t images = imagesDrawn();
    // Moves time by exactly one halo pace, so one animation step is waiting to be painted.
    t.clock().advance(kIdleHaloFramePace);
    // The damage is read before paintFrame(), while it is still pending. It has to be one
    // rectangle the size of the ring, 240 by 240 as set in show(), and the two assertions guard
    // the access to the first rectangle.
    const FrameDamage damage = t.pendingDamage();
    ASSERT_FALSE(damage.full);
    ASSERT_EQ(damage.rects.size(), 1u);
    EXPECT_EQ(damage.rects[0].width, 240);
    EXPECT_EQ(damage.rects[0].height, 240);
    t.paintFrame();
    // The halo's layer; the background, the border and the centre keep their pixels.
    EXPECT_EQ(boundaryContentPaints() - paints, 1u);
    EXPECT_EQ(imagesDrawn() - images, 0u) << "a still layer painted again";
  }
}

// The first mount takes 240 at once, without animating. A new target then runs for 300 ms: at 150
// ms the width lies strictly between 240 and 160, and after 350 ms it is exactly 160.
TEST_F(Ring, TheSizeAnimatesOver300msThenAsksForAFit) {
  int fits = 0;
  auto ring = [&](double size) {
    return loose(MakeHomeRing(
        {.targetSize = size, .face = {.design = D::current}, .onSizeSettled = [&] { ++fits; }}));
  };
  t.pumpWidget(ring(240));
  EXPECT_EQ(t.sizeOf(Key("ring-face")).width, 240);
  t.pumpWidget(ring(160));
  t.pump(150ms);
  const double mid = t.sizeOf(Key("ring-face")).width;
  EXPECT_LT(mid, 240);
  EXPECT_GT(mid, 160);
  // The settled callback must come neither for the first mount nor midway, but once at the end, so
  // that a fit is measured against the final size.
  EXPECT_EQ(fits, 0);
  t.pump(200ms);
  EXPECT_EQ(t.sizeOf(Key("ring-face")).width, 160);
  EXPECT_EQ(fits, 1);
}

}  // namespace
}  // namespace quelvo::testing
