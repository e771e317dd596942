// Backdrop blur: what cairo does to the pixels beneath (clip, rounded clip, opacity groups, the
// result kept while nothing beneath changes) and what the tester records.
#include <cairo.h>
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/cairo_canvas.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

using Op = RecordingCanvas::Call::Op;

struct Surface {
  Surface(int w, int h)
      : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(s)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  // Black on the left half, white on the right.
  void stripes() {
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, w / 2.0, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, w / 2.0, 0, w / 2.0, h);
    cairo_fill(cr);
  }
  int red(int x, int y) {
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    return (px[y * cairo_image_surface_get_stride(s) / 4 + x] >> 16) & 0xff;
  }
  cairo_surface_t* s;
  cairo_t* cr;
};

TEST(BackdropBlur, BlursOnlyInsideItsRectangleAndRoundedClip) {
  for (bool rounded : {false, true}) {
    SCOPED_TRACE(rounded ? "rounded" : "square");
    Surface sf(200, 100);
    sf.stripes();
    CairoCanvas canvas(sf.cr);
    Rect r{90, 0, 100, 100};
    std::optional<Path> clip;
    if (rounded) clip = Path().addRoundedRect(r, BorderRadius::circular(30));
    canvas.backdropBlur(r, clip, 6, nullptr);
    // Across the edge the blur runs from dark to light; far from it the colours stay.
    EXPECT_GT(sf.red(97, 50), 40);
    EXPECT_LT(sf.red(97, 50), 128);
    EXPECT_GT(sf.red(103, 50), 128);
    EXPECT_LT(sf.red(103, 50), 215);
    EXPECT_EQ(sf.red(60, 50), 0);
    EXPECT_EQ(sf.red(140, 50), 255);
    // Outside the rectangle nothing changed; in a rounded corner neither.
    EXPECT_EQ(sf.red(89, 50), 0);
    EXPECT_EQ(sf.red(195, 50), 255);
    int corner = sf.red(101, 1);
    if (rounded)
      EXPECT_EQ(corner, 255);
    else
      EXPECT_LT(corner, 215);
  }
}

TEST(BackdropBlur, SigmaIsInLogicalPixelsOnAHighDensitySurface) {
  Surface sf(400, 200);
  cairo_surface_set_device_scale(sf.s, 2, 2);
  cairo_set_source_rgb(sf.cr, 0, 0, 0);
  cairo_paint(sf.cr);
  cairo_set_source_rgb(sf.cr, 1, 1, 1);
  cairo_rectangle(sf.cr, 100, 0, 100, 100);  // logical px
  cairo_fill(sf.cr);
  CairoCanvas canvas(sf.cr);
  canvas.backdropBlur({90, 0, 100, 100}, std::nullopt, 6, nullptr);
  // One sigma left of the edge is 6 logical, 12 device px.
  EXPECT_GT(sf.red(188, 100), 20);
  EXPECT_LT(sf.red(188, 100), 80);
  EXPECT_NEAR(sf.red(200, 100), 128, 25);
  EXPECT_EQ(sf.red(178, 100), 0);  // left of the rectangle: untouched
  EXPECT_EQ(sf.red(390, 100), 255);
}

TEST(BackdropBlur, LargeSigmasBlurADownscaledCopyToTheSameSpread) {
  // Sigma 12 runs on a quarter-size copy: the transition still spans about the same width.
  Surface sf(400, 60);
  sf.stripes();
  CairoCanvas canvas(sf.cr);
  canvas.backdropBlur({0, 0, 400, 60}, std::nullopt, 12, nullptr);
  EXPECT_NEAR(sf.red(200, 30), 128, 20);
  EXPECT_GT(sf.red(188, 30), 20);  // one sigma in: about 16 % of the step
  EXPECT_LT(sf.red(188, 30), 80);
  EXPECT_LT(sf.red(160, 30), 20);  // beyond three sigmas: the plain colour
  EXPECT_GT(sf.red(240, 30), 235);
}

TEST(BackdropBlur, KeepsTheResultWhileNothingBeneathChanges) {
  Surface sf(120, 80);
  std::unique_ptr<BackdropBlurCache> cache;
  auto frame = [&](bool moved) {
    sf.stripes();
    if (moved) {
      cairo_set_source_rgb(sf.cr, 1, 0, 0);
      cairo_rectangle(sf.cr, 10, 10, 20, 20);
      cairo_fill(sf.cr);
    }
    CairoCanvas canvas(sf.cr);
    canvas.backdropBlur({0, 0, 120, 80}, std::nullopt, 4, &cache);
  };
  size_t before = backdropBlurComputations();
  frame(false);
  frame(false);
  EXPECT_EQ(backdropBlurComputations(), before + 1);
  int kept = sf.red(58, 40);
  frame(true);
  EXPECT_EQ(backdropBlurComputations(), before + 2);
  frame(true);
  EXPECT_EQ(backdropBlurComputations(), before + 2);
  frame(false);
  EXPECT_EQ(backdropBlurComputations(), before + 3);
  EXPECT_EQ(sf.red(58, 40), kept);
}

TEST(BackdropBlur, InsideAnOpacityGroupSeesWhatLiesUnderTheGroup) {
  // A fading route: the blur is drawn in a group, the page beneath it is not.
  Surface sf(200, 40);
  sf.stripes();
  CairoCanvas canvas(sf.cr);
  canvas.pushOpacity(1.0);
  canvas.backdropBlur({0, 0, 200, 40}, std::nullopt, 6, nullptr);
  canvas.popOpacity();
  EXPECT_NEAR(sf.red(100, 20), 128, 30);
  EXPECT_EQ(sf.red(20, 20), 0);
}

TEST(BackdropBlur, TheTesterRecordsSigmaAndRectangleInRootPixels) {
  WidgetTester t;
  t.setSize({400, 720});
  t.pumpWidget(Stack({PositionedFill(Text("beneath")),
                      Positioned({.left = 20,
                                  .top = 100,
                                  .width = 200,
                                  .height = 80,
                                  .child = BackdropFilter({.key = Key("frost"),
                                                           .sigma = 7,
                                                           .radius = BorderRadius::circular(12),
                                                           .child = Text("over")})}),
                      Positioned({.left = 0,
                                  .top = 300,
                                  .width = 50,
                                  .height = 50,
                                  .child = BackdropFilter({.sigma = 0})})}));
  auto blurs = t.backdropBlurs();
  ASSERT_EQ(blurs.size(), 1u);  // sigma 0 blurs nothing
  EXPECT_EQ(blurs[0].sigma, 7);
  EXPECT_EQ(blurs[0].rect, (Rect{20, 100, 200, 80}));
  EXPECT_TRUE(blurs[0].rounded);
  EXPECT_EQ(t.rectOf(Key("frost")), (Rect{20, 100, 200, 80}));
  // The page is painted before the blur, the child after it.
  RecordingCanvas c = t.paint();
  std::vector<std::string> order;
  for (const auto& call : c.calls())
    if (call.op == Op::drawParagraph)
      order.push_back(call.text);
    else if (call.op == Op::backdropBlur)
      order.push_back("<blur>");
  EXPECT_EQ(order, (std::vector<std::string>{"beneath", "<blur>", "over"}));
}

}  // namespace
}  // namespace quelvo
