// The art views and their loops: what each painter is given in each phase, reduced motion, TV
// mode, and the ring's turning border.
#include <gtest/gtest.h>

#include <numbers>

#include "pages/home/device_network.h"
#include "status_fixture.h"
#include "utils/tv_device.h"
#include "widgets/home/ring/ring_painters.h"
#include "widgets/home/status/art_loop.h"
#include "widgets/home/status/vpn_status_art.h"
#include "widgets/home/vpn_list_groups.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using P = ConnectLabelPhase;
using D = VpnStatusDesign;

constexpr double kRing = 264;  // inner 200

// The TV flag is global and outlives a test, so it is reset here before the base class puts the
// language back. Otherwise one test in TV mode would freeze the loops in the next.
class StatusArt : public StatusTest {
 protected:
  void TearDown() override {
    TvDevice::resetForTest();
    StatusTest::TearDown();
  }
  template <class Painter>
  double tAt(const char* key) {
    const auto* p = painterAt<Painter>(t, Key(key));
    EXPECT_TRUE(p) << key;
    // -1 lies outside the loop's 0 to 1, so a missing painter fails the caller's comparison too.
    // The check above is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    return p ? p->t : -1;
  }
};

TEST_F(StatusArt, RingArtRunsByDesignAndPhase) {
  struct Case {
    D design;
    P phase;
    bool moves;
    Duration period;
  };
  // Liquid and globe stand still when off but still report a period, so the period alone does not
  // tell whether an art moves.
  const std::vector<Case> cases = {
      {D::jelly, P::off, true, 6000ms},        {D::jelly, P::on, true, 4600ms},
      {D::jelly, P::connecting, true, 1700ms}, {D::liquid, P::off, false, 5200ms},
      {D::liquid, P::on, true, 5200ms},        {D::liquid, P::disconnecting, true, 3200ms},
      {D::globe, P::off, false, 5200ms},       {D::globe, P::connecting, true, 3600ms}};
  for (const auto& c : cases) {
    EXPECT_EQ(ringArtPeriod(c.design, c.phase), c.period) << toString(c.design);
    t.pumpWidget(loose(VpnRingArt(c.design, c.phase, kRing, "de")));
    // One short frame lets the loop start, so that the baseline is read from a running loop.
    t.pump(16ms);
    // The two start values differ, -1 here and -2 below, so a design that matches none of the
    // branches fails in both the moving and the still case.
    double before = -1;
    if (c.design == D::jelly) before = tAt<JellyPainter>("ring-art");
    if (c.design == D::liquid) before = tAt<LiquidPainter>("ring-art");
    if (c.design == D::globe) before = tAt<GlobePainter>("ring-art");
    // A quarter of the period must move t by 0.25: for jelly when on, 4600 / 4 = 1150 ms. Starting
    // near 0, the loop does not wrap in between.
    t.pump(c.period / 4);
    double after = -2;
    if (c.design == D::jelly) after = tAt<JellyPainter>("ring-art");
    if (c.design == D::liquid) after = tAt<LiquidPainter>("ring-art");
    if (c.design == D::globe) after = tAt<GlobePainter>("ring-art");
    if (c.moves)
      EXPECT_NEAR(after - before, 0.25, 0.02) << toString(c.design) << toString(c.phase);
    else
      EXPECT_EQ(after, before) << toString(c.design) << toString(c.phase);
    // An empty box removes the art, so the next case starts with fresh state and does not carry on
    // from this loop's position.
    t.pumpWidget(SizedBox(0, 0));
  }
  t.pumpWidget(loose(VpnRingArt(D::globe, P::on, kRing, "de")));
  // The art is sized from the ring's inner 200, not from the outer 264.
  EXPECT_NEAR(t.sizeOf(Key("ring-art")).width, 200 * kRingArtFactor, 1e-9);
  EXPECT_EQ(painterAt<GlobePainter>(t, Key("ring-art"))->country, std::optional<std::string>("de"));
}

TEST_F(StatusArt, ReducedMotionFreezesEveryArtAtAQuarter) {
  t.setReducedMotion(true);
  t.pumpWidget(
      loose(Column({VpnRingArt(D::jelly, P::on, kRing, std::nullopt),
                    VpnHaloRings(P::connecting, kRing), VpnArcStatus(P::connecting, kRing, "")})));
  // 700 ms would carry each of these loops well away from its start, so an exact 0.25 shows that
  // they are held.
  t.pump(700ms);
  EXPECT_EQ(tAt<JellyPainter>("ring-art"), 0.25);
  EXPECT_EQ(tAt<HaloPainter>("halo-rings"), 0.25);
  EXPECT_EQ(tAt<ArcPainter>("arc-status"), 0.25);
  EXPECT_FALSE(t.clock().nextTimerIn()) << "frozen loops keep no frame ticker busy";

  t.setReducedMotion(false);
  // The first frame restarts the loops and the second moves them. For jelly, 100 ms of 4600 is
  // only about 0.02, which is enough for an exact inequality.
  t.pump(16ms);
  t.pump(100ms);
  EXPECT_NE(tAt<JellyPainter>("ring-art"), 0.25) << "turning it off resumes the loops";
}

TEST_F(StatusArt, TheIdleHaloStandsStillUnderReducedMotionAndInTvMode) {
  auto idleT = [&] {
    // The halo's painter is internal: read its value through the t it was built with.
    Element* e = t.find(byType<CustomPaintWidget>());
    EXPECT_TRUE(e);
    const auto* w = e->widget().as<CustomPaintWidget>();
    const auto still = idleHaloPainter(kRing, kIdleHaloStill);
    // A fresh painter built at the still position serves as the reference: if the mounted one sees
    // no reason to repaint against it, both hold the same values.
    return !w->o.painter->shouldRepaint(*still);
  };
  t.setReducedMotion(true);
  t.pumpWidget(loose(MakeConnectIdleHalo(kRing)));
  t.pump(500ms);
  EXPECT_TRUE(idleT());
  // The same mounted halo has to react to the setting; it is not pumped again as a new widget.
  t.setReducedMotion(false);
  t.pump(500ms);
  EXPECT_FALSE(idleT());

  // The halo is removed before the TV flag is set, so the next one is built with the flag already
  // on.
  t.pumpWidget(SizedBox(0, 0));
  TvDevice::_apply(true);
  t.pumpWidget(loose(MakeConnectIdleHalo(kRing)));
  t.pump(500ms);
  EXPECT_TRUE(idleT());

  t.pumpWidget(loose(MakeConnectIdleHalo(64)));
  EXPECT_FALSE(t.exists(byType<CustomPaintWidget>())) << "no inner: no halo";
}

TEST_F(StatusArt, TheIdleHaloDrawsThreeRingsThatFadeInThenOut) {
  RecordingCanvas canvas;
  // At t = 0 the three rings stand at p = 0, 1/3 and 2/3, which shows a ring at its start and
  // others on their way out in a single drawing.
  idleHaloPainter(kRing, 0)->paint(canvas, {kRing, kRing});
  ASSERT_EQ(canvas.count(RecordingCanvas::Call::Op::drawPath), 3u);
  // Ring 0 at p = 0 is invisible; ring 1 at p = 1/3 fades out at 0.34 x (1 - 1/6 x 6/5).
  EXPECT_NEAR(canvas.calls()[0].paint.color.a, 0, 1e-9);
  // A ring fades in over the first sixth and out over the other five, hence the factor 6/5. At p =
  // 1/3 this is 0.34 * (1 - 1/6 * 1.2) = 0.272.
  EXPECT_NEAR(canvas.calls()[1].paint.color.a, 0.34 * (1 - (1.0 / 3 - 1.0 / 6) * 1.2), 0.005);
  const Rect r0 = canvas.calls()[0].path.bounds();
  // The scale is 264 / 248, about 1.06, and is capped at 1, so the first ring is 204 wide.
  EXPECT_NEAR(r0.width, 200 * 1.02 * std::min(kRing / (1.24 * 200), 1.0), 0.5);
}

TEST_F(StatusArt, HaloRunsInEveryPhaseButOffAtItsPeriod) {
  EXPECT_EQ(haloPeriod(P::on), 4200ms);
  EXPECT_EQ(haloPeriod(P::connecting), 2600ms);
  t.pumpWidget(loose(VpnHaloRings(P::off, kRing)));
  t.pump(1s);
  // Off keeps t at 0 even after a full second.
  EXPECT_EQ(tAt<HaloPainter>("halo-rings"), 0);
  const auto* halo = painterAt<HaloPainter>(t, Key("halo-rings"));
  // Here the scale is below the cap: 264 / 288 is about 0.917, so d is about 183.3 and the widest
  // ripple still fits the ring's box.
  EXPECT_NEAR(halo->d, 200 * std::min(kRing / (1.44 * 200), 1.0), 1e-9);

  t.pumpWidget(loose(VpnHaloRings(P::on, kRing)));
  t.pump(16ms);
  const double a = tAt<HaloPainter>("halo-rings");
  // 1050 ms is a quarter of the 4200 ms period.
  t.pump(1050ms);
  EXPECT_NEAR(tAt<HaloPainter>("halo-rings") - a, 0.25, 0.01);
  t.pumpWidget(loose(VpnHaloRings(P::connecting, kRing)));
  // The position is read right after the phase change, without a frame between. 650 ms is a
  // quarter of the new 2600 ms; at the old 4200 ms it would move t by only about 0.155 and fail.
  const double b = tAt<HaloPainter>("halo-rings");
  t.pump(650ms);
  EXPECT_NEAR(tAt<HaloPainter>("halo-rings") - b, 0.25, 0.01) << "the new period applies at once";
}

TEST_F(StatusArt, TheArcIsUpperCasedExceptInJoinedScripts) {
  t.pumpWidget(loose(VpnArcStatus(P::on, kRing, "Deutschland")));
  const auto* arc = painterAt<ArcPainter>(t, Key("arc-status"));
  ASSERT_TRUE(arc);
  EXPECT_EQ(arc->text, "PROTECTED · DEUTSCHLAND");
  EXPECT_FALSE(arc->rtl);
  // The arc's radius comes from the inner 200 and gives 94.57, while the scale relates the outer
  // 264 to a ring of 300 and gives 0.88.
  EXPECT_NEAR(arc->radius, 200 * 0.9457 / 2, 1e-9);
  EXPECT_NEAR(arc->scale, kRing / 300, 1e-9);
  EXPECT_EQ(arc->color, status_colors::on);
  t.pump(1s);
  EXPECT_EQ(painterAt<ArcPainter>(t, Key("arc-status"))->t, 0) << "the dot rests unless busy";
  ASSERT_TRUE(semanticsLabelled(t, "PROTECTED · DEUTSCHLAND"));

  Translations::setLocale(LocaleTag::parse("ar_SA"));
  t.pumpWidget(loose(VpnArcStatus(P::off, kRing, "")));
  // The painter is looked up again after each pumpWidget, because a rebuilt widget brings its own
  // painter and the earlier pointer may no longer be valid.
  arc = painterAt<ArcPainter>(t, Key("arc-status"));
  EXPECT_TRUE(arc->rtl);
  // The expected text is the translation as it stands, with no upper-casing and, as the country is
  // empty, no separator.
  EXPECT_EQ(arc->text, tr("vpn_status_not_protected"));
}

TEST_F(StatusArt, TheBorderTurnsWhenBusyEvenUnderReducedMotionAndStandsUprightWhenStopped) {
  // The angle is read from the widget as last built, in radians.
  auto angle = [&] {
    return t.find(byType<TransformWidget>())->widget().as<TransformWidget>()->o.rotation;
  };
  t.setReducedMotion(true);
  t.pumpWidget(
      loose(SizedBox(kRing, kRing, MakeRotatingImage({.asset = "x.png", .rotating = true}))));
  t.pump(16ms);
  // A quarter turn in 1250 ms means 5 s for a full one. The tolerance of 0.05 radians is about 40
  // ms of turning, which covers the short first frame.
  t.pump(1250ms);
  EXPECT_NEAR(angle(), std::numbers::pi / 2, 0.05);
  t.pumpWidget(
      loose(SizedBox(kRing, kRing, MakeRotatingImage({.asset = "x.png", .rotating = false}))));
  // No frame is pumped after the stop, so the image has to be upright in the same build and may
  // not coast to a halt.
  EXPECT_EQ(angle(), 0);
}

TEST_F(StatusArt, EverySecondRebuildsOnlyWhileOn) {
  int builds = 0;
  auto block = [&](P phase) {
    return MakeEverySecond(phase, [&](BuildContext&, const VpnConnectedClock&) {
      ++builds;
      return SizedBox(1, 1);
    });
  };
  t.pumpWidget(block(P::on));
  // The first build on mounting is not a tick, so the count starts after it.
  builds = 0;
  t.pump(3s);
  // A single pump over three seconds must still give one build for each second, not one for the
  // whole jump.
  EXPECT_EQ(builds, 3);
  t.pumpWidget(block(P::off));
  builds = 0;
  t.pump(3s);
  EXPECT_EQ(builds, 0);
}

// Each line changes one argument against the same baseline, so a failure names the field that
// shouldRepaint misses.
TEST(RingPainters, RepaintTestsCompareOnlyTheirInputs) {
  const HaloPainter halo(P::on, 100, 0.5);
  EXPECT_FALSE(HaloPainter(P::on, 100, 0.5).shouldRepaint(halo));
  EXPECT_TRUE(HaloPainter(P::off, 100, 0.5).shouldRepaint(halo));
  EXPECT_TRUE(HaloPainter(P::on, 101, 0.5).shouldRepaint(halo));
  EXPECT_TRUE(HaloPainter(P::on, 100, 0.6).shouldRepaint(halo));

  const ArcPainter arc("A", status_colors::on, 90, 0, false, 1);
  EXPECT_FALSE(ArcPainter("A", status_colors::on, 90, 0, true, 1).shouldRepaint(arc))
      << "the right-to-left flag is not compared";
  EXPECT_TRUE(ArcPainter("B", status_colors::on, 90, 0, false, 1).shouldRepaint(arc));
  EXPECT_TRUE(ArcPainter("A", status_colors::off, 90, 0, false, 1).shouldRepaint(arc));
  EXPECT_TRUE(ArcPainter("A", status_colors::on, 91, 0, false, 1).shouldRepaint(arc));
  EXPECT_TRUE(ArcPainter("A", status_colors::on, 90, 0.1, false, 1).shouldRepaint(arc));
  EXPECT_TRUE(ArcPainter("A", status_colors::on, 90, 0, false, 1.1).shouldRepaint(arc));

  const GlobePainter globe(P::on, 0.3, "de");
  EXPECT_FALSE(GlobePainter(P::on, 0.3, "de").shouldRepaint(globe));
  EXPECT_TRUE(GlobePainter(P::on, 0.3, std::nullopt).shouldRepaint(globe));
  EXPECT_TRUE(JellyPainter(P::on, 0.3).shouldRepaint(JellyPainter(P::off, 0.3)));
  EXPECT_FALSE(LiquidPainter(P::on, 0.3).shouldRepaint(LiquidPainter(P::on, 0.3)));
  // A previous painter of another type must ask for a repaint, as there are no fields to compare.
  EXPECT_TRUE(LiquidPainter(P::on, 0.3).shouldRepaint(halo));
}

TEST(StatusEnumerations, PrintAsTheirTypeAPointAndTheMember) {
  EXPECT_EQ(toString(VpnStatusDesign::gearC), "VpnStatusDesign.gearC");
  EXPECT_EQ(toString(VpnStatusDesign::current), "VpnStatusDesign.current");
  EXPECT_EQ(toString(VpnGroupKind::personal), "VpnGroupKind.personal");
  EXPECT_EQ(toString(VpnGroupKind::guest), "VpnGroupKind.guest");
  EXPECT_EQ(toString(VpnGroupKind::free), "VpnGroupKind.free");
  EXPECT_EQ(toString(DeviceNetwork::online), "DeviceNetwork.online");
  EXPECT_EQ(toString(DeviceNetwork::noAddress), "DeviceNetwork.noAddress");
}

}  // namespace
}  // namespace quelvo::testing
