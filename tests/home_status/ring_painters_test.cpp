// What each ring painter draws in each phase, on a recording canvas, and the globe's geometry.
#include "widgets/home/ring/ring_painters.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cmath>

#include "widgets/home/ring/ring_geometry.h"
#include "widgets/paragraph.h"

namespace quelvo::testing {
namespace {

using P = ConnectLabelPhase;
using Op = RecordingCanvas::Call::Op;

// The centre is at (100, 100) and half the side is 100, and the expected positions and blur widths
// below are worked out from these numbers.
constexpr Size kRingPaintersSide{200, 200};

// The rvalue reference lets a test pass a painter built in place. The canvas comes back by value,
// so the recorded calls outlive that temporary painter.
RecordingCanvas draw(CustomPainter&& painter, Size size = kRingPaintersSide) {
  RecordingCanvas canvas;
  painter.paint(canvas, size);
  return canvas;
}

// The pointers lead into the calls of c, so the canvas must live as long as the result; tests that
// index the result therefore keep the canvas in a named local. Drawing order is kept, and blurred
// paths are left out because they are recorded under another op.
std::vector<const RecordingCanvas::Call*> paths(const RecordingCanvas& c, bool stroke) {
  std::vector<const RecordingCanvas::Call*> out;
  for (const auto& call : c.calls())
    if (call.op == Op::drawPath && call.paint.stroke == stroke) out.push_back(&call);
  return out;
}

TEST(HaloPainterDraws, RestingRingsOffAndRipplesAThirdApartWhenBusy) {
  const double d = 180;
  const auto off = draw(HaloPainter(P::off, d, 0));
  const auto rings = paths(off, true);
  ASSERT_EQ(rings.size(), 3u);
  const double factors[] = {1.04, 1.14, 1.25}, alphas[] = {0.13, 0.085, 0.05};
  for (int i = 0; i < 3; ++i) {
    // Half the bounds' width is the ring's radius: the first ring has 1.04 * 180 / 2 = 93.6.
    EXPECT_NEAR(rings[i]->path.bounds().width / 2, factors[i] * d / 2, 1e-6);
    EXPECT_NEAR(rings[i]->paint.color.a, alphas[i], 0.003);
    // At d = 180 the width is 0.007 * 180 = 1.26, just above the 1.2 floor, so a slightly smaller
    // d would be held at 1.2.
    EXPECT_NEAR(rings[i]->paint.strokeWidth, std::max(0.007 * d, 1.2), 1e-9);
  }
  EXPECT_TRUE(paths(off, false).empty());

  const auto busy = draw(HaloPainter(P::connecting, d, 0.1));
  const auto ripples = paths(busy, true);
  ASSERT_EQ(ripples.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The ripples sit a third of a loop apart, here at 0.1, 0.433 and 0.767, which gives radii of
    // 93.6, 105.6 and 117.6. With t = 0.1 no ripple passes 1, so the expected value needs no
    // wrap-around.
    double m = 0.1 + i / 3.0;
    EXPECT_NEAR(ripples[i]->path.bounds().width / 2, d * (1 + 0.4 * m) / 2, 1e-6) << i;
  }
  // Once on, three strokes remain and one filled path joins them; off has the strokes alone.
  const auto on = draw(HaloPainter(P::on, d, 0.5));
  EXPECT_EQ(paths(on, false).size(), 1u) << "the breathing glow";
  EXPECT_EQ(paths(on, true).size(), 3u);
}

TEST(ArcPainterDraws, ALongLabelShrinksByHalvesAndStopsAtEleven) {
  // 120 wide letters cannot fit the arc at any allowed size, so shrinking has to end at the floor
  // of 11. The label is then still drawn in full, not cut short.
  ArcPainter arc(std::string(120, 'W'), status_colors::on, 100, 0, false, 1);
  RecordingCanvas canvas;
  arc.paint(canvas, kRingPaintersSide);
  EXPECT_EQ(arc.lastFontSize(), 11);
  EXPECT_EQ(canvas.count(Op::drawParagraph), 120u) << "one layout per code point";

  ArcPainter mid("PROTECTED · GERMANY", status_colors::on, 60, 0, false, 1);
  RecordingCanvas c2;
  mid.paint(c2, kRingPaintersSide);
  // Shrinking starts at 19 and goes down by 0.5, so the distance from 19 must be a whole number of
  // halves: a size of 16.5 would be 5 steps.
  const double steps = (19 - mid.lastFontSize()) / 0.5;
  EXPECT_NEAR(steps, std::round(steps), 1e-9);
  EXPECT_GE(mid.lastFontSize(), 11);
  // Nine letters, a space, the dot, a space and seven letters make 19. The dot takes two bytes in
  // UTF-8, so splitting by bytes would give 20.
  EXPECT_EQ(c2.count(Op::drawParagraph), 19u) << "the middle dot is one code point";
}

TEST(ArcPainterDraws, JoinedScriptIsFlatAndTheDotRestsAtTwelve) {
  // Letters that join cannot be laid out one at a time along the arc without losing their joined
  // forms, so with the flag set the whole word is one paragraph and the canvas is not rotated.
  ArcPainter flat("محمي", status_colors::off, 100, 0, true, 1);
  RecordingCanvas canvas;
  flat.paint(canvas, kRingPaintersSide);
  EXPECT_EQ(canvas.count(Op::drawParagraph), 1u);
  EXPECT_EQ(canvas.count(Op::rotate), 0u);
  // The dot itself is the last disc before the text.
  const auto fills = paths(canvas, false);
  ASSERT_GE(fills.size(), 2u);
  const Rect dot = fills.back()->path.bounds();
  EXPECT_NEAR(dot.center().x, 100, 1e-6);
  // The expected height is 11: the dot travels on a circle of radius 100 - 11 = 89 around the
  // centre, and t = 0 puts it at the top.
  EXPECT_NEAR(dot.center().y, 100 - (100 - 11), 1e-6);
  EXPECT_EQ(canvas.count(Op::drawBlurredPath), 1u) << "its glow";
}

// The flat label runs right to left even where it opens with a Latin word or value.
TEST(ArcPainterDraws, TheFlatLabelRunsRightToLeft) {
  // The label opens with Latin letters, so a base direction taken from the first strong character
  // would come out left to right. The direction has to be set on the layout explicitly.
  ArcPainter flat("VPN \u0645\u062D\u0645\u064A \u00B7 Germany", status_colors::on, 100, 0, true,
                  1);
  RecordingCanvas canvas;
  flat.paint(canvas, kRingPaintersSide);
  for (const auto& call : canvas.calls()) {
    if (call.op != Op::drawParagraph) continue;
    EXPECT_EQ(pango_layout_get_line_readonly(call.paragraph->layout(), 0)->resolved_dir,
              PANGO_DIRECTION_RTL);
  }
  // Without this count the loop above would also pass on a canvas that holds no text.
  EXPECT_EQ(canvas.count(Op::drawParagraph), 1u);
}

TEST(RingGeometry, LandBandsAnglesAndCoordinates) {
  // Each row is latitude, longitude and the expected answer. Several pairs sit on either side of
  // an edge: at longitude 0, -66 is land and -65 is not; at latitude 50, longitude 160 is still
  // land and 161 is not, so that edge is inclusive.
  const std::vector<std::tuple<double, double, bool>> land = {
      {-66, 0, true},   {-62, -70, false}, {-65, 0, false}, {82, -50, true}, {82, 0, false},
      {85, -50, true},  {50, 2, true},     {50, -10, true}, {50, 160, true}, {50, 161, false},
      {-55, -66, true}, {0, -20, false},   {0, 20, true}};
  for (const auto& [lat, lon, isIt] : land) EXPECT_EQ(isLand(lat, lon), isIt) << lat << "," << lon;

  // The arguments are two latitude and longitude pairs, and the result is in degrees from 0 for
  // the same point up to 180 from pole to pole.
  EXPECT_NEAR(angleDeg(0, 0, 0, 90), 90, 1e-9);
  EXPECT_NEAR(angleDeg(10, 20, 10, 20), 0, 1e-6);
  EXPECT_NEAR(angleDeg(90, 0, -90, 0), 180, 1e-9);
  EXPECT_NEAR(smooth(0.5), 0.5, 1e-12);
  EXPECT_NEAR(rad(180), std::acos(-1.0), 1e-12);

  // Codes match in either case, as "GB" and "sg" show. An unknown code and a missing one share the
  // same fallback position, so callers always get a point to turn to.
  EXPECT_EQ(countryCoordinates("GB"), std::make_pair(54.0, -2.5));
  EXPECT_EQ(countryCoordinates("zz"), std::make_pair(52.2, 5.3));
  EXPECT_EQ(countryCoordinates(std::nullopt), std::make_pair(52.2, 5.3));
  EXPECT_EQ(countryCoordinates("sg"), std::make_pair(1.35, 103.8));

  // Projecting the view's own centre must give the middle of the disc with z = 1, the point
  // nearest the viewer; this ties the projection to lat0 and lon0.
  const GlobeView v = globeView(P::on, 0, "de");
  const GlobePoint centre = v.project(v.lat0, v.lon0);
  EXPECT_NEAR(centre.x, 0, 1e-9);
  EXPECT_NEAR(centre.y, 0, 1e-9);
  EXPECT_NEAR(centre.z, 1, 1e-9);
}

TEST(GlobePainterDraws, RestsOffTurnsWhileBusyAndFacesTheDestinationOn) {
  // Off ignores both the loop position and the country: 0.6 and "us" still give the resting view
  // without a route.
  const GlobeView off = globeView(P::off, 0.6, "us");
  EXPECT_EQ(off.lon0, 70);
  EXPECT_EQ(off.lat0, 34);
  EXPECT_EQ(off.route, 0);
  const GlobeView on = globeView(P::on, 0.6, "us");
  EXPECT_NEAR(on.lon0, -98, 1e-9);
  EXPECT_EQ(on.lat0, 37);
  // The arrival is still exactly 0 at 0.8 and grows only after it, so it belongs to the last fifth
  // of the loop.
  EXPECT_EQ(globeView(P::connecting, 0.8, "us").arrival, 0);
  EXPECT_GT(globeView(P::connecting, 0.9, "us").arrival, 0);

  // A route segment is told from the globe's other strokes by its round cap and a path of just two
  // commands. A change to either in the painter would make this count drop to 0.
  auto routeSegments = [](const RecordingCanvas& c) {
    size_t n = 0;
    for (const auto* call : paths(c, true))
      if (call->paint.cap == StrokeCap::round && call->path.commands().size() == 2) ++n;
    return n;
  };
  EXPECT_EQ(routeSegments(draw(GlobePainter(P::off, 0.3, "de"))), 0u);
  EXPECT_GT(routeSegments(draw(GlobePainter(P::on, 0.3, "de"))), 10u);
  // The marker (a white disc with a blurred glow) only in the last fifth while busy.
  EXPECT_LT(draw(GlobePainter(P::connecting, 0.5, "de")).count(Op::drawBlurredPath),
            draw(GlobePainter(P::connecting, 0.95, "de")).count(Op::drawBlurredPath));
  // The route's leading segments glow blurred (sigma 0.05 a) under the line while connecting.
  auto headGlows = [](const RecordingCanvas& c, Op op) {
    // The glow is found by its colour. For blurred calls the sigma must also be 0.05 * 100 = 5,
    // while for plain paths the colour alone counts, so a sharp copy of the glow would be noticed
    // whatever its size.
    size_t n = 0;
    for (const auto& call : c.calls())
      if (call.op == op && call.paint.color == ring_palette::cyan.withAlpha(0.4) &&
          (op == Op::drawPath || std::abs(call.a - 0.05 * 100) < 1e-9))
        ++n;
    return n;
  };
  const auto connecting = draw(GlobePainter(P::connecting, 0.5, "us"));
  EXPECT_GE(headGlows(connecting, Op::drawBlurredPath), 1u);
  EXPECT_EQ(headGlows(connecting, Op::drawPath), 0u);
  EXPECT_EQ(headGlows(draw(GlobePainter(P::on, 0.5, "us")), Op::drawBlurredPath), 0u);
}

TEST(LiquidPainterDraws, EmptyOffFullOnAndFillingWhileBusy) {
  const auto off = draw(LiquidPainter(P::off, 0.4));
  EXPECT_EQ(paths(off, true).size(), 1u) << "only the glass reflex";
  EXPECT_TRUE(paths(off, false).empty());
  EXPECT_EQ(off.count(Op::drawBlurredPath), 0u);

  // On holds 0.95 whatever t is, while connecting climbs from 0.07 to 0.93 within one loop. The
  // value 0.999999 reads the end of that climb without reaching t = 1.
  EXPECT_EQ(liquidLevel(P::on, 0.3), 0.95);
  EXPECT_NEAR(liquidLevel(P::connecting, 0), 0.07, 1e-12);
  EXPECT_NEAR(liquidLevel(P::connecting, 0.999999), 0.93, 1e-5);
  EXPECT_EQ(liquidLevel(P::off, 0.5), 0);

  const auto on = draw(LiquidPainter(P::on, 0));
  // The front wave's crest stays near 5 % from the top.
  const auto fills = paths(on, false);
  ASSERT_GE(fills.size(), 2u);
  // A level of 0.95 leaves 5 % of 200, so the surface lies at 10. The wave may move the crest by
  // 0.028 * 100 * 1.35 = 3.78, plus 1 of slack, which accepts 5.22 to 14.78.
  EXPECT_NEAR(fills[1]->path.bounds().top(), 0.05 * 200, 0.028 * 100 * 1.35 + 1);
}

TEST(JellyPainterDraws, AsleepOffWithoutBubblesAndWithClosedEyes) {
  // Open eyes are recognised by this one ink colour with its exact alpha, so a changed shade in
  // the painter shows up here as closed eyes.
  auto inkDiscs = [](const RecordingCanvas& c) {
    size_t n = 0;
    for (const auto* call : paths(c, false))
      if (call->paint.color == Color::rgb(0x0E192D).withAlpha(0.78)) ++n;
    return n;
  };
  auto whiteDiscs = [](const RecordingCanvas& c) {
    size_t n = 0;
    // Gradient fills are skipped because their plain colour says nothing about what is seen. Alpha
    // is not compared, so translucent white discs count too.
    for (const auto* call : paths(c, false))
      if (!call->paint.gradient && call->paint.color.r == 1 && call->paint.color.g == 1) ++n;
    return n;
  };
  const auto off = draw(JellyPainter(P::off, 0.3));
  EXPECT_EQ(whiteDiscs(off), 0u);
  EXPECT_EQ(inkDiscs(off), 0u);
  // The three phases are drawn at the same t = 0.3, so the differing counts come from the phase
  // and not from the loop position.
  const auto busy = draw(JellyPainter(P::connecting, 0.3));
  EXPECT_EQ(inkDiscs(busy), 2u) << "open eyes";
  EXPECT_EQ(whiteDiscs(busy), 6u);
  EXPECT_EQ(whiteDiscs(draw(JellyPainter(P::on, 0.3))), 9u);
}

}  // namespace
}  // namespace quelvo::testing
