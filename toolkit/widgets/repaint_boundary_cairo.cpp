// A repaint boundary on cairo: the content is painted once into an image surface at the target's
// pixel density and aligned to its pixel grid, then copied in place every frame until it is
// dirty. Under a scale or a turn the copy would be resampled, so there it paints straight through.
#include <cairo.h>

#include <cmath>

#include "widgets/cairo_canvas.h"

namespace quelvo {
namespace {

size_t g_boundaryPaints = 0;

class CairoLayerCache : public CanvasCache {
 public:
  ~CairoLayerCache() override {
    if (surface) cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface = nullptr;
  Size size;
  double scale = 0, fractionX = 0, fractionY = 0;
};

}  // namespace

size_t boundaryContentPaints() { return g_boundaryPaints; }

std::optional<Rect> CairoCanvas::drawCached(Size size, bool dirty,
                                            std::unique_ptr<CanvasCache>& cache,
                                            const std::function<void(Canvas&)>& paintContent) {
  if (flat()) return std::nullopt;  // under a flat transform nothing shows
  cairo_matrix_t m, base;
  cairo_get_matrix(cr_, &m);
  cairo_matrix_init(&base, base_[0], base_[1], base_[2], base_[3], base_[4], base_[5]);
  // The box's place relative to the canvas's own origin.
  cairo_matrix_t inverse = base, rel;
  bool invertible = cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
  cairo_matrix_multiply(&rel, &m, &inverse);
  auto unit = [](const cairo_matrix_t& x) {
    return x.xx == 1 && x.yy == 1 && x.xy == 0 && x.yx == 0;
  };
  if (!invertible || !unit(m) || !unit(rel) || size.width <= 0 || size.height <= 0) {
    cache.reset();
    paintContent(*this);
    return std::nullopt;
  }
  double scale = 1, unused = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr_), &scale, &unused);
  // Where the box starts inside its device pixel.
  double dx = m.x0 * scale, dy = m.y0 * scale;
  double fx = dx - std::floor(dx), fy = dy - std::floor(dy);
  auto* layer = dynamic_cast<CairoLayerCache*>(cache.get());
  bool fresh = layer && !dirty && layer->size == size && layer->scale == scale &&
               std::abs(layer->fractionX - fx) < 1e-6 && std::abs(layer->fractionY - fy) < 1e-6;
  if (!fresh) {
    ++g_boundaryPaints;
    int w = static_cast<int>(std::ceil(size.width * scale + fx));
    int h = static_cast<int>(std::ceil(size.height * scale + fy));
    // A looping animation repaints at one size: keep its surface and clear it, rather than
    // allocating a new one every frame.
    bool reuse = layer && layer->surface && cairo_image_surface_get_width(layer->surface) == w &&
                 cairo_image_surface_get_height(layer->surface) == h;
    if (!reuse) {
      auto next = std::make_unique<CairoLayerCache>();
      next->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      layer = next.get();
      cache = std::move(next);
    }
    cairo_surface_set_device_scale(layer->surface, scale, scale);
    layer->size = size, layer->scale = scale, layer->fractionX = fx, layer->fractionY = fy;
    cairo_t* cr = cairo_create(layer->surface);
    if (reuse) {
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_translate(cr, fx / scale, fy / scale);
    {
      CairoCanvas inner(cr);
      inner.clipRect({0, 0, size.width, size.height});
      paintContent(inner);
    }
    cairo_destroy(cr);
    cairo_surface_flush(layer->surface);
  }
  cairo_save(cr_);
  cairo_set_source_surface(cr_, layer->surface, -fx / scale, -fy / scale);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_paint(cr_);
  cairo_restore(cr_);
  return Rect{rel.x0, rel.y0, size.width, size.height};
}

}  // namespace quelvo
