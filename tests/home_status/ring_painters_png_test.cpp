// Renders every ring painter in every phase on a cairo image surface and saves
// ring_<painter>_<phase>.png in the build folder for review, with a few pixel checks.
#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "quelvo_build_paths.h"
#include "widgets/cairo_canvas.h"
#include "widgets/fonts.h"
#include "widgets/home/ring/ring_painters.h"

namespace quelvo::testing {
namespace {

using P = ConnectLabelPhase;

constexpr int kSide = 220;

// Owns the cairo surface and destroys it once. It is handed around through a unique_ptr and not
// copied, since a copy would hold the same pointer.
struct Shot {
  cairo_surface_t* surface = nullptr;
  ~Shot() {
    if (surface) cairo_surface_destroy(surface);
  }
  // 0xRRGGBB of a pixel.
  uint32_t at(int x, int y) const {
    // Finishes any pending drawing before the pixel memory is read directly.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The stride is in bytes and may be larger than the width times 4, so rows are stepped by it.
    // ARGB32 pixels are 32-bit words in native byte order, so reading a whole word and masking off
    // the alpha gives 0xRRGGBB on any machine.
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff;
  }
  // Pixels that are not the ground.
  int touched() const {
    int n = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) n += at(x, y) != 0x0A1220;
    return n;
  }
  // Pixels whose blue or green channel stands clearly above the ground.
  int lit() const {
    int n = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint32_t p = at(x, y);
        // Each pixel counts at most once, even if both channels pass. The ground has green 0x12
        // and blue 0x20, well below the limits of 0x50 and 0x70.
        n += ((p >> 8) & 0xff) > 0x50 || (p & 0xff) > 0x70;
      }
    return n;
  }
};

std::unique_ptr<Shot> render(CustomPainter& painter, const std::string& name) {
  auto shot = std::make_unique<Shot>();
  shot->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(shot->surface);
  // The ground must stay equal to the 0x0A1220 that touched() compares with, or every untouched
  // pixel would be counted.
  cairo_set_source_rgb(cr, 0x0A / 255.0, 0x12 / 255.0, 0x20 / 255.0);
  cairo_paint(cr);
  CairoCanvas canvas(cr);
  painter.paint(canvas, {kSide, kSide});
  // Only the drawing context ends here. The surface has its own reference and stays readable in
  // the returned Shot.
  cairo_destroy(cr);
  const std::string path = std::string(QUELVO_BINARY_DIR) + "/ring_" + name + ".png";
  EXPECT_EQ(cairo_surface_write_to_png(shot->surface, path.c_str()), CAIRO_STATUS_SUCCESS);
  return shot;
}

const char* phaseName(P p) {
  switch (p) {
    case P::off:
      return "off";
    case P::connecting:
      return "connecting";
    case P::on:
      return "on";
    case P::disconnecting:
      return "disconnecting";
  }
  return "?";
}

TEST(RingPainterShots, EveryPainterInEveryPhase) {
  // The arc painter draws text, so the fonts have to be registered before the first render.
  ASSERT_TRUE(registerFonts());
  for (P phase : {P::off, P::connecting, P::on, P::disconnecting}) {
    const std::string ph = phaseName(phase);
    HaloPainter halo(phase, 150, 0.3);
    auto rings = render(halo, "halo_" + ph);
    // The idle halo is held to the weaker check, any pixel that differs from the ground, while the
    // other phases must have clearly bright ones.
    EXPECT_GT(phase == P::off ? rings->touched() : rings->lit(), 100) << ph;
    ArcPainter arc(phase == P::on ? "PROTECTED · GERMANY" : "NOT PROTECTED", phaseColor(phase), 90,
                   0.3, false, 1);
    EXPECT_GT(render(arc, "arc_" + ph)->lit(), 200) << ph;
    JellyPainter jelly(phase, 0.3);
    EXPECT_GT(render(jelly, "jelly_" + ph)->lit(), 1000) << ph;
    GlobePainter globe(phase, 0.9, "de");
    EXPECT_GT(render(globe, "globe_" + ph)->lit(), 300) << ph;
    LiquidPainter liquid(phase, 0.5);
    auto glass = render(liquid, "liquid_" + ph);
    // Samples the middle column 30 pixels above the lower edge, where the water would be. An empty
    // glass stays near the ground's blue of 0x20, under 0x40, and water has to exceed 0x60.
    const uint32_t bottom = glass->at(kSide / 2, kSide - 30);
    if (phase == P::off)
      EXPECT_LT(bottom & 0xff, 0x40) << "an empty glass";
    else
      EXPECT_GT(bottom & 0xff, 0x60) << ph << ": blue water at the bottom";
  }
  // Renders right-to-left text with the flag set that the arcs above leave false. The limit is
  // lower, 50 lit pixels instead of 200, as the word is much shorter.
  ArcPainter flat("محمي", phaseColor(P::on), 90, 0, true, 1);
  EXPECT_GT(render(flat, "arc_on_rtl")->lit(), 50);
}

}  // namespace
}  // namespace quelvo::testing
