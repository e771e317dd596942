// The tester's window paint: what the host's drawing area would repaint after the last frame.
#include <cairo.h>

#include <cmath>
#include <utility>

#include "testing/widget_tester.h"
#include "widgets/cairo_canvas.h"
#include "widgets/render.h"

namespace quelvo {

size_t WidgetTester::paintFrame() {
  const Size s = view_->media().size;
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, std::max(1, static_cast<int>(std::ceil(s.width))),
      std::max(1, static_cast<int>(std::ceil(s.height))));
  cairo_t* cr = cairo_create(surface);
  // Taking the damage also resets it, so the next call covers only later frames.
  const FrameDamage damage = std::exchange(pendingDamage_, FrameDamage{.full = false});
  if (!damage.full) {
    // The clip is the union of the rectangles. With none the path is empty and cairo_clip shuts
    // out all drawing.
    for (const Rect& r : damage.rects) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
  }
  // paintedBoxes is a running total, so the difference is this paint's share.
  const size_t before = paintedBoxes();
  {
    // The inner scope ends the canvas before its cairo context is destroyed.
    CairoCanvas canvas(cr);
    view_->paint(canvas);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return paintedBoxes() - before;
}

}  // namespace quelvo
