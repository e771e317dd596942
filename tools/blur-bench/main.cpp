// Times a full-window backdrop blur at 400 x 720 logical px (device scale 1 and 2), the way a
// frame draws it: the page beneath changes every frame, so nothing is reused from the cache.
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "widgets/cairo_canvas.h"

namespace {

using quelvo::BackdropBlurCache;
using quelvo::CairoCanvas;
using quelvo::Rect;

// Something with edges to blur: stripes and discs that move with the frame.
void paintPage(cairo_t* cr, int frame) {
  cairo_set_source_rgb(cr, 0.04, 0.07, 0.13);
  cairo_paint(cr);
  for (int i = 0; i < 24; ++i) {
    cairo_set_source_rgb(cr, (i % 3) / 2.0, (i % 5) / 4.0, 1.0 - (i % 2));
    cairo_rectangle(cr, (i * 37 + frame) % 400, i * 30, 120, 14);
    cairo_fill(cr);
    cairo_arc(cr, (i * 53 + frame * 2) % 400, (i * 71) % 720, 18, 0, 6.2832);
    cairo_fill(cr);
  }
}

double run(double deviceScale, double sigma, int frames) {
  int w = static_cast<int>(400 * deviceScale), h = static_cast<int>(720 * deviceScale);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_set_device_scale(s, deviceScale, deviceScale);
  cairo_t* cr = cairo_create(s);
  std::unique_ptr<BackdropBlurCache> cache;
  double total = 0;
  for (int f = 0; f < frames + 5; ++f) {
    paintPage(cr, f);
    cairo_surface_flush(s);
    auto start = std::chrono::steady_clock::now();
    CairoCanvas canvas(cr);
    canvas.backdropBlur(Rect{0, 0, 400, 720}, std::nullopt, sigma, &cache);
    cairo_surface_flush(s);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (f >= 5) total += ms;  // the first frames warm the caches
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return total / frames;
}

}  // namespace

int main() {
  constexpr int kFrames = 200;
  std::printf("full-window backdrop blur, 400 x 720 logical px, %d frames each\n", kFrames);
  for (double scale : {1.0, 2.0})
    for (double sigma : {5.0, 12.0})
      std::printf("  device scale %.0f, sigma %4.1f: %.3f ms a frame\n", scale, sigma,
                  run(scale, sigma, kFrames));
  return 0;
}
