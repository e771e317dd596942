// Layers, radial gradients, path metrics, pictures and repaint boundaries.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testing/widget_tester.h"
#include "widgets/cairo_canvas.h"
#include "widgets/custom_paint.h"
#include "widgets/repaint_boundary.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

using Op = RecordingCanvas::Call::Op;

// An ARGB image that a test paints on and reads pixels from.
struct Pixels {
  Pixels(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
    cr = cairo_create(surface);
  }
  ~Pixels() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Premultiplied alpha of the pixel at (x, y).
  int alpha(int x, int y) {
    cairo_surface_flush(surface);
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return static_cast<int>((reinterpret_cast<uint32_t*>(row)[x] >> 24) & 0xff);
  }
  // The largest difference of one channel of one pixel between the two images.
  int largestDifference(Pixels& o) {
    cairo_surface_flush(surface);
    cairo_surface_flush(o.surface);
    const int w = cairo_image_surface_get_width(surface),
              h = cairo_image_surface_get_height(surface);
    int most = 0;
    for (int y = 0; y < h; ++y) {
      const auto* a =
          cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
      const auto* b =
          cairo_image_surface_get_data(o.surface) + y * cairo_image_surface_get_stride(o.surface);
      for (int i = 0; i < 4 * w; ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    }
    return most;
  }
  // The sum of the alpha and the point it balances on.
  std::pair<double, Offset> alphaMass() {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface),
              h = cairo_image_surface_get_height(surface);
    double m = 0, mx = 0, my = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double a = alpha(x, y);
        m += a, mx += a * (x + 0.5), my += a * (y + 0.5);
      }
    return {m, m > 0 ? Offset{mx / m, my / m} : Offset{}};
  }
  // The mean difference of a channel between the two images.
  double meanDifference(Pixels& o) {
    cairo_surface_flush(surface);
    cairo_surface_flush(o.surface);
    const int w = cairo_image_surface_get_width(surface),
              h = cairo_image_surface_get_height(surface);
    double sum = 0;
    for (int y = 0; y < h; ++y) {
      const auto* a =
          cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
      const auto* b =
          cairo_image_surface_get_data(o.surface) + y * cairo_image_surface_get_stride(o.surface);
      for (int i = 0; i < 4 * w; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    }
    return sum / (4.0 * w * h);
  }
  bool sameAs(Pixels& o) {
    cairo_surface_flush(surface);
    cairo_surface_flush(o.surface);
    int h = cairo_image_surface_get_height(surface);
    size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface)) * h;
    return std::memcmp(cairo_image_surface_get_data(surface),
                       cairo_image_surface_get_data(o.surface), bytes) == 0;
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

// A filled square with a circle punched out of it by a dstOut layer.
void punch(Canvas& c) {
  c.drawRect({0, 0, 40, 40}, Paint{.color = Colors::black});
  c.saveLayer({0, 0, 40, 40}, 1, BlendMode::dstOut);
  c.drawCircle({20, 20}, 10, Paint{.color = Colors::black});
  c.restore();
}

TEST(Layers, DstOutPunchesAHoleAndTheRecordingKeepsTheMode) {
  RecordingCanvas rec;
  punch(rec);
  ASSERT_EQ(rec.count(Op::saveLayer), 1u);
  auto layer = std::find_if(rec.calls().begin(), rec.calls().end(),
                            [](auto& c) { return c.op == Op::saveLayer; });
  EXPECT_EQ(layer->mode, BlendMode::dstOut);
  EXPECT_EQ(layer->rect, (Rect{0, 0, 40, 40}));
  EXPECT_EQ(rec.calls().back().op, Op::restore);

  // Replayed on pixels: the centre is cleared, the corners stay.
  Pixels px(40, 40);
  CairoCanvas canvas(px.cr);
  rec.replay(canvas);
  EXPECT_EQ(px.alpha(20, 20), 0);
  EXPECT_EQ(px.alpha(2, 2), 255);
}

TEST(Layers, ADstOutPaintCutsWhatADstOutLayerCuts) {
  Pixels layer(40, 40), paint(40, 40);
  {
    CairoCanvas c(layer.cr);
    punch(c);
  }
  {
    CairoCanvas c(paint.cr);
    c.drawRect({0, 0, 40, 40}, Paint{.color = Colors::black});
    c.drawCircle({20, 20}, 10, Paint{.color = Colors::black, .blend = BlendMode::dstOut});
  }
  EXPECT_EQ(paint.alpha(20, 20), 0);
  EXPECT_EQ(paint.alpha(2, 2), 255);
  EXPECT_LE(paint.largestDifference(layer), 1);
}

TEST(Layers, OpacityAndModesComposite) {
  struct Case {
    BlendMode mode;
    double opacity;
    int under;     // alpha painted beneath, 0 for none
    int expected;  // alpha at the layer's centre afterwards
  };
  const Case cases[] = {
      {BlendMode::srcOver, 0.5, 0, 128},  // halves a stop's alpha
      {BlendMode::dstIn, 1, 255, 255},    // keeps what lies under the layer's content
      {BlendMode::dstOut, 0.5, 255, 128}, {BlendMode::multiply, 1, 0, 255},
      {BlendMode::screen, 1, 255, 255},
  };
  for (const auto& k : cases) {
    Pixels px(20, 20);
    CairoCanvas c(px.cr);
    if (k.under) c.drawRect({0, 0, 20, 20}, Paint{.color = Colors::black});
    c.saveLayer({}, k.opacity, k.mode);
    c.drawRect({5, 5, 10, 10}, Paint{.gradient = Gradient::radialAt(
                                         {10, 10}, 50, {{0, Colors::black}, {1, Colors::black}})});
    c.restore();
    EXPECT_NEAR(px.alpha(10, 10), k.expected, 1) << static_cast<int>(k.mode);
  }
  // dstIn clears what lies outside the layer's content, inside its bounds only.
  Pixels px(20, 20);
  CairoCanvas c(px.cr);
  c.drawRect({0, 0, 20, 20}, Paint{.color = Colors::black});
  c.saveLayer({0, 0, 10, 20}, 1, BlendMode::dstIn);
  c.drawRect({0, 0, 5, 20}, Paint{.color = Colors::black});
  c.restore();
  EXPECT_EQ(px.alpha(2, 10), 255);
  EXPECT_EQ(px.alpha(7, 10), 0);
  EXPECT_EQ(px.alpha(15, 10), 255);
}

TEST(Gradients, AbsoluteAndBoxRelativeRadialsRenderTheSamePixels) {
  std::vector<GradientStop> stops{
      {0, Colors::white}, {0.6, Color::rgb(0x2e7d32), 0.5}, {1, Color::rgb(0x1565c0)}};
  Pixels a(60, 80), b(60, 80);
  {
    CairoCanvas c(a.cr);
    c.drawRect({0, 0, 60, 80}, Paint{.gradient = Gradient::radialAt({30, 40}, 20, stops)});
  }
  {
    CairoCanvas c(b.cr);
    c.drawRect({0, 0, 60, 80},
               Paint{.gradient = Gradient::radial(Alignment::center(), 20.0 / 60, stops)});
  }
  EXPECT_TRUE(a.sameAs(b));
  // A stop's opacity acts as its colour's alpha would.
  Pixels c(60, 80);
  {
    CairoCanvas canvas(c.cr);
    auto alphaStops = stops;
    alphaStops[1] = {0.6, Color::rgb(0x2e7d32).withOpacity(0.5)};
    canvas.drawRect({0, 0, 60, 80},
                    Paint{.gradient = Gradient::radialAt({30, 40}, 20, alphaStops)});
  }
  EXPECT_TRUE(a.sameAs(c));
  EXPECT_EQ(a.alpha(55, 75), 255);
  EXPECT_LT(a.alpha(30 + 12, 40), 200);
}

TEST(PathMetrics, HalfACircleIsExtractedAsCurvesWithinHalfAPixel) {
  Path circle = Path().addOval({0, 0, 100, 100});
  const size_t before = pathMeasurements();
  double len = circle.length();
  EXPECT_NEAR(len, M_PI * 100, 0.5);
  Path half = circle.extract(0, len / 2);
  Path again = circle.extract(len / 4, len / 2);
  (void)circle.pointAt(len / 3);
  EXPECT_EQ(pathMeasurements() - before, 1u);  // one table for length, extracts and points

  // Starts at the circle's rightmost point, goes through the bottom, ends at the leftmost.
  EXPECT_EQ(half.commands().front().op, Path::Command::Op::move);
  for (auto& poly : half.flatten(0.1))
    for (Offset p : poly) {
      EXPECT_NEAR((p - Offset{50, 50}).distance(), 50, 0.5);
      EXPECT_GE(p.y, 50 - 0.5);
    }
  EXPECT_NEAR(half.length(), len / 2, 0.5);
  auto [end, angle] = half.pointAt(half.length());
  EXPECT_NEAR(end.x, 0, 0.5);
  EXPECT_NEAR(end.y, 50, 0.5);
  EXPECT_NEAR(again.length(), len / 4, 0.5);
  // A change drops the table.
  const size_t measured = pathMeasurements();
  circle.lineTo(0, 0);
  (void)circle.length();
  EXPECT_EQ(pathMeasurements() - measured, 1u);
}

TEST(PathMetrics, ExtractsAcrossLinesArcsAndSubPaths) {
  Path p =
      Path().moveTo(0, 0).lineTo(10, 0).arc(10, 10, 10, -M_PI / 2, 0).moveTo(50, 0).lineTo(50, 10);
  double arcLen = M_PI * 10 / 2;
  EXPECT_NEAR(p.length(), 10 + arcLen + 10, 0.05);
  struct Case {
    double from, to, length;
    size_t moves;
  };
  const Case cases[] = {
      {5, 10, 5, 1},                             // inside the line
      {5, 10 + arcLen / 2, 5 + arcLen / 2, 1},   // line into the arc
      {10 + arcLen - 1, 10 + arcLen + 4, 5, 2},  // across the sub-paths
      {-5, 1e9, 10 + arcLen + 10, 2},            // clamped to the path
      {8, 8, 0, 0},                              // empty
  };
  for (const auto& k : cases) {
    Path part = p.extract(k.from, k.to);
    size_t moves = 0;
    for (auto& c : part.commands()) moves += c.op == Path::Command::Op::move;
    EXPECT_NEAR(part.length(), k.length, 0.1) << k.from << ".." << k.to;
    EXPECT_EQ(moves, k.moves) << k.from << ".." << k.to;
  }
}

TEST(Pictures, ReplayUnderTheCurrentTransformAnyNumberOfTimes) {
  RecordingCanvas rec;
  rec.drawRect({0, 0, 4, 4}, Paint{.color = Colors::black});
  Picture pic = rec.picture();
  rec.drawRect({10, 10, 4, 4}, Paint{});  // later calls do not reach the picture
  EXPECT_EQ(pic.calls().size(), 1u);

  Pixels px(30, 10);
  CairoCanvas c(px.cr);
  for (double x : {0.0, 10.0, 20.0}) {
    c.save();
    c.translate(x, 0);
    c.drawPicture(pic);
    c.restore();
  }
  for (int x : {1, 11, 21}) EXPECT_EQ(px.alpha(x, 1), 255);
  EXPECT_EQ(px.alpha(6, 1), 0);

  RecordingCanvas outer;
  outer.drawPicture(pic);
  outer.drawPicture(pic);
  EXPECT_EQ(outer.count(Op::drawPicture), 2u);
  EXPECT_EQ(outer.count(Op::drawPath), 2u);  // counted inside the pictures
}

// A soft disc with a hard-edged square over it, in a box of ±50 units.
Picture rasterArt(Color square) {
  RecordingCanvas r;
  r.drawCircle({0, 0}, 40,
               Paint{.gradient = Gradient::radialAt(
                         {0, 0}, 40, {{0, Colors::white}, {1, Color::rgb(0x3a2fb8)}})});
  r.drawRect({-45, -45, 30, 30}, Paint{.color = square});
  return r.picture();
}
constexpr Rect kRasterBounds{-50, -50, 100, 100};

// Draws picture at the centre of px, scaled and turned, as a raster or inside a plain layer.
void drawTurned(Pixels& px, const Picture& picture, bool raster, double angle, double scale,
                double opacity) {
  CairoCanvas c(px.cr);
  c.save();
  c.translate(40, 40);
  c.scale(scale, scale);
  c.rotate(angle);
  if (raster) {
    c.drawRasterPicture(picture, kRasterBounds, opacity);
  } else {
    c.saveLayer(kRasterBounds, opacity, BlendMode::srcOver);
    c.drawPicture(picture);
    c.restore();
  }
  c.restore();
}

// Resampled from a raster, hard edges move by a level or two here and there: alike is the same
// amount of paint, balanced on the same point (a raster placed half a pixel off moves it 0.5 px)
// and a small mean difference.
void expectAlike(Pixels& raster, Pixels& layer) {
  const auto [rasterMass, rasterCentre] = raster.alphaMass();
  const auto [layerMass, layerCentre] = layer.alphaMass();
  ASSERT_GT(layerMass, 0);
  EXPECT_NEAR(rasterMass / layerMass, 1, 0.005);
  EXPECT_LE((rasterCentre - layerCentre).distance(), 0.05);
  EXPECT_LE(raster.meanDifference(layer), 1.5);
}

TEST(Pictures, ARasterLooksLikeItsLayerAndIsMadeOncePerDensity) {
  const Picture art = rasterArt(Color::rgb(0x7b3fe4));
  struct Case {
    double angle, scale, opacity;
    size_t made;  // rasters made for this drawing
  };
  const Case cases[] = {
      {0, 0.6, 1, 1},      // the first drawing makes it
      {0.7, 0.6, 0.5, 0},  // turned and faded: the same raster
      {2.1, 0.62, 1, 0},   // a slight squash or swell keeps it
      {0, 0.58, 1, 0},     //
      {0.3, 1.2, 1, 1},    // twice as dense: a raster of its own
      {1.0, 0.6, 0.8, 0},  // the first is still kept
      {0.5, 40, 1, 0},     // too large for a raster: replayed in a layer
  };
  for (const auto& k : cases) {
    Pixels raster(80, 80), layer(80, 80);
    const size_t before = pictureRasterizations();
    drawTurned(raster, art, true, k.angle, k.scale, k.opacity);
    EXPECT_EQ(pictureRasterizations() - before, k.made) << k.angle << " at " << k.scale;
    drawTurned(layer, art, false, k.angle, k.scale, k.opacity);
    // Resampled from the raster: within a few levels, a little more along the square's edges.
    expectAlike(raster, layer);
    EXPECT_GT(raster.alpha(40, 40), 0);
  }
  // Another picture in the same box is not drawn from the first one's raster.
  const Picture green = rasterArt(Color::rgb(0x2e7d32));
  Pixels raster(80, 80), layer(80, 80);
  drawTurned(raster, green, true, 0.7, 0.6, 1);
  drawTurned(layer, green, false, 0.7, 0.6, 1);
  expectAlike(raster, layer);
}

TEST(Pictures, ARasterPictureIsRecordedAsOneCall) {
  const Picture art = rasterArt(Colors::black);
  RecordingCanvas rec;
  rec.drawRasterPicture(art, kRasterBounds, 0.4);
  ASSERT_EQ(rec.calls().size(), 1u);
  const auto& call = rec.calls()[0];
  EXPECT_EQ(call.op, Op::drawPicture);
  EXPECT_EQ(call.b, 1);
  EXPECT_EQ(call.a, 0.4);
  EXPECT_EQ(call.rect, kRasterBounds);
  EXPECT_EQ(call.picture->id(), art.id());
  EXPECT_EQ(rec.count(Op::drawPath), 2u);  // counted inside the picture
  RecordingCanvas again;
  rec.replay(again);
  ASSERT_EQ(again.calls().size(), 1u);
  EXPECT_EQ(again.calls()[0].b, 1);
  EXPECT_EQ(again.calls()[0].picture->id(), art.id());
  EXPECT_NE(rasterArt(Colors::black).id(), art.id());  // a new recording, a new name
}

// A painter whose drawing follows a value: it repaints each time the value changes.
class TickPainter : public CustomPainter {
 public:
  explicit TickPainter(double v) : v(v) {}
  double v;
  void paint(Canvas& c, Size s) override {
    c.drawRect({0, 0, s.width * v, s.height}, Paint{.color = Colors::black});
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    return static_cast<const TickPainter&>(old).v != v;
  }
};

class Ticking : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class TickingState : public State<Ticking> {
 public:
  void initState() override {
    sub_ = ctl_.addListener([this] { setState(); });
    ctl_.repeat();
  }
  void dispose() override { ctl_.stop(); }
  Widget build(BuildContext&) override {
    return CustomPaint({.painter = std::make_shared<TickPainter>(ctl_.value()), .size = {80, 80}});
  }
  AnimationController ctl_{Duration(1000)};
  Subscription sub_;
};
std::unique_ptr<StateBase> Ticking::createState() const { return std::make_unique<TickingState>(); }

Widget siblings() {
  Widgets rows;
  for (int i = 0; i < 6; ++i) rows.push_back(SizedBox(400, 40, Text("row " + std::to_string(i))));
  return Column(rows);
}

TEST(RepaintBoundaries, ATickingPainterRepaintsOnlyItsRectangle) {
  WidgetTester t;
  t.setSize({400, 720});
  t.pumpWidget(Column({siblings(), SizedBox(400, 200), Center(RepaintBoundary(make<Ticking>()))}));
  const size_t full = t.paintFrame();
  t.pump(RootView::kFrameInterval);
  ASSERT_FALSE(t.pendingDamage().full);
  ASSERT_EQ(t.pendingDamage().rects.size(), 1u);
  EXPECT_EQ(t.pendingDamage().rects[0].size(), (Size{80, 80}));

  const size_t contentBefore = boundaryContentPaints();
  size_t painted = 0;
  for (int i = 0; i < 5; ++i) {
    painted = t.paintFrame();
    t.pump(RootView::kFrameInterval);
    ASSERT_FALSE(t.pendingDamage().full);
  }
  // The rows far from the painter are not painted again; its content is, every frame.
  EXPECT_LT(painted, full / 2);
  EXPECT_EQ(boundaryContentPaints() - contentBefore, 5u);
  // The tester's recording still sees through the boundary.
  EXPECT_EQ(t.paint().texts().size(), 6u);
}

class Counter : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class CounterState : public State<Counter> {
 public:
  int value = 0;
  Widget build(BuildContext&) override { return SizedBox(100, 40, Text(std::to_string(value))); }
};
std::unique_ptr<StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

TEST(RepaintBoundaries, AnUnchangedBoundaryIsCopiedAndOutsideChangesRepaintAll) {
  WidgetTester t;
  t.pumpWidget(Column({
      RepaintBoundary(
          CustomPaint({.painter = std::make_shared<TickPainter>(0.5), .size = {50, 50}})),
      make<Counter>(),
  }));
  t.paintFrame();
  const size_t before = boundaryContentPaints();
  auto& counter = t.stateOf<CounterState>(byType<Counter>());
  counter.setState([&] { ++counter.value; });
  t.pump(RootView::kFrameInterval);
  EXPECT_TRUE(t.pendingDamage().full);
  t.paintFrame();
  EXPECT_TRUE(t.exists(byText("1")));
  EXPECT_EQ(boundaryContentPaints(), before);  // copied from its surface
}

}  // namespace
}  // namespace quelvo
