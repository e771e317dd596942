// A raster picture on cairo: the picture is painted once into an image surface at about the pixel
// density the transform asks for, and from then on that surface is composited under the transform
// (moved, turned, slightly squashed, faded) with bilinear filtering, one composite in place of
// every call the picture holds. A density that strays too far from the raster's makes a new one.
#include <cairo.h>

#include <cmath>
#include <list>

#include "widgets/cairo_canvas.h"

namespace quelvo {
namespace {

// A new raster is this much denser than asked, so that a transform breathing around one scale
// keeps it; it serves while the density asked for lies within kRasterSlack below its own.
constexpr double kRasterHeadroom = 1.125;
constexpr double kRasterSlack = 1.25;
// Larger pictures are replayed inside a layer instead (px per side).
constexpr double kRasterMaxSide = 2048;
constexpr size_t kRasterCapacity = 16;

struct PictureRaster {
  uint64_t picture;
  Rect bounds;
  double density;  // raster px per picture unit
  cairo_surface_t* surface;
};

struct RasterCache {
  std::list<PictureRaster> entries;  // the most recently drawn first
  size_t made = 0;
  ~RasterCache() {
    for (auto& e : entries) cairo_surface_destroy(e.surface);
  }
};

RasterCache& rasterCache() {
  static RasterCache cache;
  return cache;
}

// The largest stretch of the transform's linear part (its larger singular value).
double largestStretch(const cairo_matrix_t& m) {
  const double e = (m.xx + m.yy) / 2, f = (m.xx - m.yy) / 2, g = (m.yx + m.xy) / 2,
               h = (m.yx - m.xy) / 2;
  return std::hypot(e, h) + std::hypot(f, g);
}

// One pixel of transparent margin around the bounds keeps the bilinear edge soft.
constexpr int kRasterMargin = 1;

cairo_surface_t* rasterise(const Picture& picture, Rect bounds, double density) {
  const int w = static_cast<int>(std::ceil(bounds.width * density)) + 2 * kRasterMargin,
            h = static_cast<int>(std::ceil(bounds.height * density)) + 2 * kRasterMargin;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, kRasterMargin, kRasterMargin);
  cairo_scale(cr, density, density);
  cairo_translate(cr, -bounds.x, -bounds.y);
  cairo_rectangle(cr, bounds.x, bounds.y, bounds.width, bounds.height);
  cairo_clip(cr);
  {
    CairoCanvas canvas(cr);
    picture.replay(canvas);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

size_t pictureRasterizations() { return rasterCache().made; }

void CairoCanvas::drawRasterPicture(const Picture& picture, Rect bounds, double opacity) {
  if (flat() || !(opacity > 0) || !(bounds.width > 0) || !(bounds.height > 0)) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr_), &sx, &sy);
  const double density = largestStretch(m) * std::max(sx, sy);
  const double side = std::max(bounds.width, bounds.height) * density * kRasterHeadroom;
  if (!(density > 0) || !std::isfinite(density) || !(side <= kRasterMaxSide)) {
    Canvas::drawRasterPicture(picture, bounds, opacity);
    return;
  }
  RasterCache& cache = rasterCache();
  auto it = cache.entries.begin();
  for (; it != cache.entries.end(); ++it)
    if (it->picture == picture.id() && it->bounds == bounds && it->density >= density &&
        it->density <= density * kRasterSlack)
      break;
  if (it != cache.entries.end()) {
    cache.entries.splice(cache.entries.begin(), cache.entries, it);
  } else {
    const double made = density * kRasterHeadroom;
    cairo_surface_t* surface = rasterise(picture, bounds, made);
    if (!surface) {
      Canvas::drawRasterPicture(picture, bounds, opacity);
      return;
    }
    ++cache.made;
    cache.entries.push_front({picture.id(), bounds, made, surface});
    if (cache.entries.size() > kRasterCapacity) {
      cairo_surface_destroy(cache.entries.back().surface);
      cache.entries.pop_back();
    }
  }
  const PictureRaster& raster = cache.entries.front();
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(raster.surface);
  // From the picture's units to the raster's pixels.
  const double d = raster.density;
  cairo_matrix_t toRaster;
  cairo_matrix_init(&toRaster, d, 0, 0, d, kRasterMargin - bounds.x * d,
                    kRasterMargin - bounds.y * d);
  cairo_pattern_set_matrix(pattern, &toRaster);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  cairo_save(cr_);
  cairo_set_source(cr_, pattern);
  if (opacity >= 1)
    cairo_paint(cr_);
  else
    cairo_paint_with_alpha(cr_, opacity);
  cairo_restore(cr_);
  cairo_pattern_destroy(pattern);
}

}  // namespace quelvo
