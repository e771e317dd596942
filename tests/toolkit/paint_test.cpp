// Painting: recorded draw calls, painters' caches and the blur cache.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>

#include "testing/sample_page.h"
#include "testing/widget_tester.h"
#include "widgets/cairo_canvas.h"
#include "widgets/repaint_boundary.h"
#include "widgets/ring_coverage.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

using Op = RecordingCanvas::Call::Op;

TEST(Painting, TheRingPainterDrawsGlowTrackArcAndCaptionInOrder) {
  RecordingCanvas c;
  sample::RingPainter painter(0.5, Color::rgb(0x2e7d32), nullptr);
  painter.paint(c, {140, 140});
  std::vector<Op> draws;
  for (auto& call : c.calls())
    if (call.op == Op::drawBlurredPath || call.op == Op::drawPath) draws.push_back(call.op);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0], Op::drawBlurredPath);
  const auto& calls = c.calls();
  auto arc = std::find_if(calls.begin(), calls.end(),
                          [](auto& x) { return x.op == Op::drawPath && x.paint.gradient; });
  ASSERT_NE(arc, calls.end());
  EXPECT_TRUE(arc->paint.stroke);
  EXPECT_EQ(arc->paint.cap, StrokeCap::round);
  // Half a turn of a 56 px radius ring.
  EXPECT_NEAR(arc->path.length(), M_PI * 56, 1.0);
  // The caption goes glyph by glyph, each placed and turned on its own.
  EXPECT_EQ(c.texts(), (std::vector<std::string>{"Q", "U", "E", "L", "V", "O"}));
  EXPECT_EQ(c.count(Op::rotate), 6u);
}

TEST(Painting, DecorationsPaintShadowFillAndBorder) {
  WidgetTester t;
  t.pumpWidget(Center(SizedBox(100, 40,
                               DecoratedBox(BoxDecoration{
                                   .color = Color::rgb(0x112233),
                                   .border = {2, Colors::black},
                                   .stadium = true,
                                   .shadows = {BoxShadow{.offset = {0, 4}, .blur = 10}},
                               }))));
  auto c = t.paint();
  std::vector<Op> ops;
  for (auto& call : c.calls())
    if (call.op == Op::drawBlurredPath || call.op == Op::drawPath) ops.push_back(call.op);
  EXPECT_EQ(ops, (std::vector<Op>{Op::drawBlurredPath, Op::drawPath, Op::drawPath}));
  auto blurred = std::find_if(c.calls().begin(), c.calls().end(),
                              [](auto& x) { return x.op == Op::drawBlurredPath; });
  EXPECT_DOUBLE_EQ(blurred->a, 5);  // sigma is half the blur radius
  EXPECT_NEAR(blurred->path.bounds().y, 4, 0.01);
}

TEST(Painting, ABlurredShapeIsComputedOnceAndThenTakenFromTheCache) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  cairo_t* cr = cairo_create(s);
  CairoCanvas canvas(cr);
  Path p = Path().addRoundedRect({40, 40, 100, 60}, BorderRadius::circular(12));
  size_t before = blurComputations();
  canvas.drawBlurredPath(p, Color::argb(0x80000000), 6);
  canvas.drawBlurredPath(p, Color::rgb(0xff0000), 6);  // another colour reuses the mask
  EXPECT_EQ(blurComputations(), before + 1);
  canvas.drawBlurredPath(p, Color::argb(0x80000000), 3);
  EXPECT_EQ(blurComputations(), before + 2);
  // The blur spreads beyond the shape and fades there.
  cairo_surface_flush(s);
  auto alphaAt = [&](int x, int y) {
    return cairo_image_surface_get_data(s)[y * cairo_image_surface_get_stride(s) + x * 4 + 3];
  };
  EXPECT_GT(alphaAt(90, 70), 200);
  EXPECT_GT(alphaAt(37, 70), 0);
  EXPECT_LT(alphaAt(37, 70), alphaAt(45, 70));
  EXPECT_EQ(alphaAt(5, 5), 0);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// One scene drawn twice, through the canvas and by cairo itself, read as pixels: each drawing
// hands over its context, which the pair closes, keeping the surface.
struct DrawnPair {
  DrawnPair(cairo_t* a, cairo_t* b)
      : surfaces{finish(a), finish(b)},
        stride(cairo_image_surface_get_stride(surfaces[0])),
        ours(cairo_image_surface_get_data(surfaces[0])),
        theirs(cairo_image_surface_get_data(surfaces[1])) {}
  static cairo_surface_t* finish(cairo_t* cr) {
    cairo_surface_t* s = cairo_get_target(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
  }
  ~DrawnPair() {
    for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
  }
  DrawnPair(const DrawnPair&) = delete;
  DrawnPair& operator=(const DrawnPair&) = delete;
  cairo_surface_t* surfaces[2];
  int stride;
  const unsigned char *ours, *theirs;
};

// The share of pixel (x, y) between two circles about (cx, cy), from 32 x 32 samples.
double sampledRing(int x, int y, double cx, double cy, double inner, double outer) {
  constexpr int kSamples = 32;
  int in = 0;
  for (int u = 0; u < kSamples; ++u)
    for (int v = 0; v < kSamples; ++v) {
      const double dx = x + (u + 0.5) / kSamples - cx, dy = y + (v + 0.5) / kSamples - cy;
      const double d2 = dx * dx + dy * dy;
      in += d2 >= inner * inner && d2 <= outer * outer;
    }
  return static_cast<double>(in) / (kSamples * kSamples);
}

// A stroked circle is filled as its annulus, from the ring's own coverage where the transform
// keeps it round: each pixel is the share of it the ring covers (cairo's own stroke is up to a
// few tens of levels off at an edge pixel), and the ring covers what cairo's stroke covers; for
// thin and wide strokes, under a scale, a device scale and offset (a HiDPI window's buffer), in a
// layer, under a clip, centred on the pixel grid, and for a stroke wider than the circle.
TEST(Painting, AStrokedCircleCoversWhatCairosStrokeCovers) {
  struct Case {
    double radius, width, scale;
    double deviceScale = 1;
    Offset deviceOffset;
    bool layer = false, clipLeft = false;
    Offset centre{66.5, 64.25};
  };
  const Case cases[] = {{60.3, 1.2, 1},
                        {41.7, 9, 1},
                        {30, 2.2, 1.5},
                        {3, 10, 1},
                        {40.2, 1.3, 1, 2, {-13.5, 7}},
                        {50.6, 1.18, 1, 1, {}, true, true},
                        // Centred on the pixel grid one way and between pixels the other.
                        {61.2, 1.18, 1, 1, {}, false, false, {100, 99.5}}};
  constexpr double kClipRight = 66;  // on the pixel grid, so the clip has no soft edge
  for (const Case& k : cases) {
    const Offset centre = k.centre;
    auto draw = [&](bool ours) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 200, 200);
      cairo_surface_set_device_scale(s, k.deviceScale, k.deviceScale);
      cairo_surface_set_device_offset(s, k.deviceOffset.x, k.deviceOffset.y);
      cairo_t* cr = cairo_create(s);
      cairo_scale(cr, k.scale, k.scale);
      if (k.clipLeft) {
        cairo_rectangle(cr, 0, 0, kClipRight, 200);
        cairo_clip(cr);
      }
      if (ours) {
        CairoCanvas canvas(cr);
        if (k.layer) canvas.saveLayer({0, 0, 200, 200}, 1, BlendMode::srcOver);
        canvas.drawCircle(centre, k.radius,
                          Paint{.color = Colors::black, .stroke = true, .strokeWidth = k.width});
        if (k.layer) canvas.restore();
      } else {
        const double r = k.radius;
        setCairoPath(cr, Path().addOval({centre.x - r, centre.y - r, 2 * r, 2 * r}));
        cairo_set_line_width(cr, k.width);
        cairo_stroke(cr);
      }
      return cr;
    };
    const DrawnPair drawn(draw(true), draw(false));
    const int stride = drawn.stride;
    const unsigned char *a = drawn.ours, *b = drawn.theirs;
    // The ring in the surface's pixels.
    const double px = k.scale * k.deviceScale, half = k.width / 2;
    const Offset c{centre.x * px + k.deviceOffset.x, centre.y * px + k.deviceOffset.y};
    const double inner = (k.radius - half) * px, outer = (k.radius + half) * px;
    const double clipRight = k.clipLeft ? kClipRight : 200;
    int worst = 0, stray = 0;  // stray: pixels drawn outside the ring or the clip
    long covered = 0, ourCover = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const int ourValue = a[y * stride + x];
        covered += b[y * stride + x];
        ourCover += ourValue;
        if (x + 1 > clipRight) {
          stray += ourValue != 0;
          continue;
        }
        if (inner <= 0) continue;  // cairo's stroke keeps its own hole: compared in total only
        const double d = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y);
        if (d < inner - 1 || d > outer + 1) {
          stray += ourValue != 0;
          continue;
        }
        const double exact = sampledRing(x, y, c.x, c.y, inner, outer) * 255;
        worst = std::max(worst, static_cast<int>(std::ceil(std::abs(ourValue - exact))));
      }
    EXPECT_EQ(stray, 0) << k.radius << " " << k.width;
    EXPECT_LE(worst, 8) << k.radius << " " << k.width;
    EXPECT_GT(covered, 0);
    EXPECT_NEAR(ourCover, covered, covered / 100) << k.radius << " " << k.width;
  }
}

// On a colour surface the ring is blended into the pixels where it lies: byte for byte what
// cairo composites from the ring's coverage mask, over a painted or a fresh surface, for opaque
// and translucent colours, under a clip of two rectangles or one off the pixel grid, with what
// cairo draws after it kept.
TEST(Painting, ARingBlendedInPlaceMatchesItsCoverageMaskComposited) {
  struct Case {
    Color color;
    bool painted, clipped;
    Offset centre;
    bool softClip = false;  // one rectangle off the pixel grid, as a repaint boundary's box
  };
  const Case cases[] = {{Color::argb(0xff4a90e2), true, false, {70.5, 64.25}},
                        {Color::argb(0x57d6e4ff), true, false, {70, 70}},
                        {Color::argb(0x8eff3010), false, false, {69.5, 70.5}},
                        {Color::argb(0xc020ff80), true, true, {71.25, 66.75}},
                        {Color::argb(0x9f3366ff), true, false, {72.5, 68}, true}};
  // Binary fractions, so that the circle's path gives back its centre and radius exactly.
  constexpr double kRadius = 50.5, kWidth = 1.75;
  for (const Case& k : cases) {
    auto draw = [&](bool ours) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 150, 140);
      cairo_t* cr = cairo_create(s);
      if (k.painted) {
        cairo_set_source_rgba(cr, 0.1, 0.3, 0.2, 0.6);
        cairo_paint(cr);
      }
      if (k.clipped) {
        cairo_rectangle(cr, 0, 0, 60, 140);
        cairo_rectangle(cr, 80, 20, 70, 90);
        cairo_clip(cr);
      }
      const double inner = kRadius - kWidth / 2, outer = kRadius + kWidth / 2;
      const Rect soft{0.5, 0.25, 148.75, 139.5};
      if (k.softClip && !ours) {
        cairo_rectangle(cr, soft.x, soft.y, soft.width, soft.height);
        cairo_clip(cr);
      }
      if (ours) {
        CairoCanvas canvas(cr);
        if (k.softClip) canvas.clipRect(soft);
        const size_t before = ringsBlendedInPlace();
        canvas.drawCircle(k.centre, kRadius,
                          Paint{.color = k.color, .stroke = true, .strokeWidth = kWidth});
        // Else the mask drew it, and the comparison would prove nothing about the blend.
        EXPECT_EQ(ringsBlendedInPlace(), before + 1) << k.centre.x << "," << k.centre.y;
      } else {
        const int left = static_cast<int>(std::floor(k.centre.x - outer - 1)),
                  top = static_cast<int>(std::floor(k.centre.y - outer - 1));
        const int side = static_cast<int>(std::ceil(2 * outer + 3));
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
        ringCoverage(cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), side,
                     side, k.centre.x - left, k.centre.y - top, inner, outer);
        cairo_surface_mark_dirty(mask);
        cairo_set_source_rgba(cr, k.color.r, k.color.g, k.color.b, k.color.a);
        cairo_mask_surface(cr, mask, left, top);
        cairo_surface_destroy(mask);
      }
      // Drawn after the ring: cairo must not take the surface for the clear one it began as.
      cairo_reset_clip(cr);
      cairo_set_source_rgba(cr, 0.9, 0.9, 0.1, 0.25);
      cairo_rectangle(cr, 30, 30, 40, 40);
      cairo_fill(cr);
      return cr;
    };
    const DrawnPair drawn(draw(true), draw(false));
    const int stride = drawn.stride;
    const unsigned char *a = drawn.ours, *b = drawn.theirs;
    int differing = 0;
    for (int i = 0; i < stride * 140; ++i) differing += a[i] != b[i];
    EXPECT_EQ(differing, 0) << k.centre.x << "," << k.centre.y;
  }
}

// A thin round-capped stroke with a radial gradient (the assistant's arms) is blended in place
// from its own coverage: against cairo's own stroke, every pixel is within a few tens of levels
// at an edge, the ink within 1 %, under a turn and a slight stretch, in a layer and under a clip.
// A wide stroke, a long one, a strong stretch, a sharp corner and a second sub-path (whose edges
// may share a pixel with the first's) stay cairo's, pixel for pixel.
TEST(Painting, AThinGradientStrokeCoversWhatCairosStrokeCovers) {
  struct Case {
    const char* name;
    double scale, turn, stretch, width;
    bool inPlace;
    bool layer = false, clip = false, corner = false, crossed = false;
  };
  const Case cases[] = {{"arm", 0.16, 0.4, 1, 30, true},
                        {"stretched", 0.16, 1.3, 1.05, 30, true, true},
                        {"clipped", 0.2, 2.2, 0.97, 20, true, false, true},
                        {"hairline", 0.3, 0.1, 1, 2, true},
                        {"wide", 0.16, 0.4, 1, 60, false},
                        {"long", 1.5, 0.4, 1, 2, false},
                        {"squashed", 0.16, 0.4, 1.3, 30, false},
                        {"cornered", 0.16, 0.4, 1, 30, false, false, false, true},
                        {"crossed", 0.16, 0.4, 1, 30, false, false, false, false, true}};
  Path path;
  path.moveTo(66, 0)
      .cubicTo(70.8, 17.3, 70.4, 27, 63, 56.7)
      .cubicTo(55.6, 86.4, 10.8, 103, -29.2, 109.1)
      .cubicTo(-69.2, 115.2, -148.7, 60, -138.6, -80);
  const Gradient gradient = Gradient::radialAt(
      {0, 0}, 175,
      {{0.29, Color::rgb(0xd9ccff)}, {0.62, Color::rgb(0x8c7bea)}, {1.0, Color::rgb(0x3b2a9e)}});
  constexpr int kSide = 90;
  for (const Case& k : cases) {
    Path shape = path;
    if (k.corner) shape.lineTo(0, 0);
    if (k.crossed) shape.moveTo(-20, 140).cubicTo(-10, 100, 10, 60, 40, 20);
    auto draw = [&](bool ours) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
      cairo_t* cr = cairo_create(s);
      cairo_set_source_rgb(cr, 0.05, 0.06, 0.14);
      cairo_paint(cr);
      if (k.clip) {
        cairo_rectangle(cr, 0, 0, 44, kSide);
        cairo_clip(cr);
      }
      cairo_translate(cr, kSide / 2.0, kSide / 2.0);
      cairo_rotate(cr, k.turn);
      cairo_scale(cr, k.scale * k.stretch, k.scale / k.stretch);
      cairo_rotate(cr, -k.turn / 3);
      if (ours) {
        CairoCanvas canvas(cr);
        if (k.layer) canvas.saveLayer({-300, -300, 600, 600}, 1, BlendMode::srcOver);
        const size_t before = strokesBlendedInPlace();
        canvas.drawPath(shape, Paint{.stroke = true,
                                     .strokeWidth = k.width,
                                     .cap = StrokeCap::round,
                                     .gradient = gradient});
        EXPECT_EQ(strokesBlendedInPlace(), before + (k.inPlace ? 1 : 0)) << k.name;
        if (k.layer) canvas.restore();
      } else {
        cairo_pattern_t* pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 175);
        for (const auto& stop : gradient.stops)
          cairo_pattern_add_color_stop_rgb(pattern, stop.position, stop.color.r, stop.color.g,
                                           stop.color.b);
        setCairoPath(cr, shape);
        cairo_set_source(cr, pattern);
        cairo_set_line_width(cr, k.width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        cairo_pattern_destroy(pattern);
      }
      return cr;
    };
    const DrawnPair drawn(draw(true), draw(false));
    const int stride = drawn.stride;
    const unsigned char *a = drawn.ours, *b = drawn.theirs;
    int worst = 0, differing = 0;
    long ourInk = 0, theirInk = 0;
    const unsigned char background[3] = {static_cast<unsigned char>(std::lround(0.14 * 255)),
                                         static_cast<unsigned char>(std::lround(0.06 * 255)),
                                         static_cast<unsigned char>(std::lround(0.05 * 255))};
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        for (int c = 0; c < 3; ++c) {
          const int i = y * stride + 4 * x + c;
          worst = std::max(worst, std::abs(a[i] - b[i]));
          differing += a[i] != b[i];
          ourInk += std::abs(a[i] - background[c]);
          theirInk += std::abs(b[i] - background[c]);
        }
    if (k.inPlace) {
      EXPECT_GT(theirInk, 0) << k.name;
      EXPECT_LE(worst, 40) << k.name;
      EXPECT_NEAR(ourInk, theirInk, theirInk / 100) << k.name;
    } else {
      EXPECT_EQ(differing, 0) << k.name;
    }
  }
}

TEST(Painting, AnElementScaledToZeroIsSkippedAndTheFrameStaysValid) {
  // A pulse or a pop-in at its first frame scales its child to nothing.
  WidgetTester t;
  t.pumpWidget(Align(
      {.alignment = Alignment::topLeft(),
       .child = SizedBox(
           40, 40,
           Column({
               SizedBox(
                   40, 20,
                   Transform({.scale = 0, .child = DecoratedBox({.color = Color::rgb(0xff0000)})})),
               SizedBox(40, 20, DecoratedBox({.color = Color::rgb(0x0000ff)})),
           }))}));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  cairo_t* cr = cairo_create(s);
  {
    CairoCanvas canvas(cr);
    t.paint().replay(canvas);
    // Level by level: a zero scale inside a save ends with its restore.
    canvas.save();
    canvas.scale(1, 0);
    canvas.drawRect({0, 0, 40, 40}, Paint{.color = Color::rgb(0xff0000)});
    canvas.restore();
    canvas.drawRect({0, 0, 4, 4}, Paint{.color = Color::rgb(0x00ff00)});
  }
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << cairo_status_to_string(cairo_status(cr));
  cairo_surface_flush(s);
  auto pixel = [&](int x, int y) {
    const unsigned char* p =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];  // BGRA in memory
  };
  EXPECT_EQ(pixel(2, 2), 0x00ff00u);
  EXPECT_EQ(pixel(20, 10), 0u);  // the scaled element left nothing
  EXPECT_EQ(pixel(20, 30), 0x0000ffu);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

class CountingPainter : public CustomPainter {
 public:
  CountingPainter(int v, int* n) : v_(v), n_(n) {}
  void paint(Canvas& c, Size s) override {
    ++*n_;
    c.drawRect({0, 0, s.width, s.height}, Paint{.color = Color::rgb(static_cast<uint32_t>(v_))});
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    return static_cast<const CountingPainter&>(old).v_ != v_;
  }

 private:
  int v_;
  int* n_;
};

TEST(Painting, APainterRepaintsWhenItsInputsOrItsSizeChange) {
  WidgetTester t;
  int paints = 0;
  auto show = [&](int v, double w) {
    t.pumpWidget(Center(
        CustomPaint({.painter = std::make_shared<CountingPainter>(v, &paints), .size = {w, 10}})));
    t.paint();
  };
  struct Step {
    int value;
    double width;
    int paintsAfter;
  };
  for (Step s : {Step{1, 10, 1}, Step{1, 10, 1}, Step{2, 10, 2}, Step{2, 20, 3}, Step{2, 20, 3}}) {
    show(s.value, s.width);
    EXPECT_EQ(paints, s.paintsAfter) << "value " << s.value << " width " << s.width;
  }
}

TEST(Painting, OpacityGroupsItsChildrenAndZeroSkipsThem) {
  WidgetTester t;
  t.pumpWidget(Column({Opacity(0.5, SizedBox(10, 10, DecoratedBox({.color = Colors::black}))),
                       Opacity(0, SizedBox(10, 10, DecoratedBox({.color = Colors::white})))}));
  auto c = t.paint();
  EXPECT_EQ(c.count(Op::pushOpacity), 1u);
  EXPECT_EQ(c.count(Op::drawPath), 1u);
}

TEST(Painting, APartialRepaintCullsWhatLiesBetweenItsDamagedRectangles) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  cairo_t* cr = cairo_create(surface);
  // Two damaged rectangles far apart, as two animations at opposite corners leave them.
  cairo_rectangle(cr, 0, 0, 100, 100);
  cairo_rectangle(cr, 600, 400, 100, 100);
  cairo_clip(cr);
  CairoCanvas canvas(cr);
  canvas.setCulling(true);
  const double s = kCullSlack;
  struct Case {
    Rect box;
    bool rejected;
  } cases[] = {
      {{300, 200, 100, 100}, true},                  // between the two, within their extents
      {{100 + s - 1, 0, 50, 50}, false},             // within the slack of the first
      {{100 + s, 0, 50, 50}, true},                  // just past it
      {{650, 450, 10, 10}, false},                   // inside the second
      {{600 - s - 50, 400 - s - 50, 50, 50}, true},  // beyond the second's corner
  };
  for (const auto& c : cases)
    EXPECT_EQ(canvas.quickReject(c.box), c.rejected) << c.box.x << "," << c.box.y;
  // Boxes are asked in their own coordinates: under a translation the same box moves.
  canvas.save();
  canvas.translate(-250, -150);
  EXPECT_FALSE(canvas.quickReject({300, 200, 10, 10}));
  canvas.restore();
  canvas.setCulling(false);
  EXPECT_FALSE(canvas.quickReject({300, 200, 100, 100}));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace quelvo
