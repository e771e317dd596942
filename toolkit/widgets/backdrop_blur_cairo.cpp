// Backdrop blur on cairo: the pixels already painted under the clip are copied out of the target
// (downscaled for large sigmas, so the blur runs on few pixels), blurred with the toolkit's box
// passes and painted back in place of what was there.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "widgets/blur.h"
#include "widgets/cairo_canvas.h"

namespace quelvo {
namespace {

// Sigma in capture pixels at or below which no downscaling happens; larger sigmas halve the
// capture's resolution (once or more) so the blur stays about this wide.
constexpr double kFullResolutionSigma = 3.0;

size_t computedBackdrops = 0;

struct DeviceBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  DeviceBox intersect(const DeviceBox& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

DeviceBox deviceBoxOf(cairo_t* cr, double x0, double y0, double x1, double y1) {
  double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  DeviceBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    b.x0 = std::min(b.x0, xs[i]), b.y0 = std::min(b.y0, ys[i]);
    b.x1 = std::max(b.x1, xs[i]), b.y1 = std::max(b.y1, ys[i]);
  }
  return b;
}

class CairoBackdropCache : public BackdropBlurCache {
 public:
  ~CairoBackdropCache() override {
    if (blurred) cairo_surface_destroy(blurred);
  }
  // What the blurred surface was made from.
  int width = 0, height = 0, originX = 0, originY = 0;
  int factor = 0;
  double sigma = 0;
  std::vector<uint8_t> source;
  cairo_surface_t* blurred = nullptr;
};

}  // namespace

size_t backdropBlurComputations() { return computedBackdrops; }

void CairoCanvas::backdropBlur(Rect rect, const std::optional<Path>& clip, double sigma,
                               std::unique_ptr<BackdropBlurCache>* cache) {
  if (flat() || sigma <= 0 || rect.width <= 0 || rect.height <= 0) return;
  // Beneath is the window's surface with every open opacity group composited over it, so a blur
  // inside a fading route still sees the page under the route.
  cairo_surface_t* target = beneath_.empty() ? cairo_get_group_target(cr_) : beneath_.front();
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  DeviceBox visible = deviceBoxOf(cr_, cx0, cy0, cx1, cy1);
  DeviceBox area = deviceBoxOf(cr_, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height)
                       .intersect(visible);
  if (area.empty()) return;

  // Sigma in device units, then in target pixels.
  double ux = 1, uy = 0;
  cairo_user_to_device_distance(cr_, &ux, &uy);
  double deviceSigma = sigma * std::hypot(ux, uy);
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  double pixelSigma = deviceSigma * scaleX;
  // Halve the resolution until the blur is at most kFullResolutionSigma pixels wide.
  int factor = 1;
  while (pixelSigma / factor > kFullResolutionSigma && factor < 64) factor *= 2;

  // The blur reads up to three sigmas around the area: what lies there (and is drawn) counts.
  double pad = 3 * deviceSigma;
  DeviceBox sample =
      DeviceBox{area.x0 - pad, area.y0 - pad, area.x1 + pad, area.y1 + pad}.intersect(visible);
  int originX = static_cast<int>(std::floor(sample.x0)),
      originY = static_cast<int>(std::floor(sample.y0));
  int fullWidth = std::max(1, static_cast<int>(std::ceil((sample.x1 - originX) * scaleX)));
  int fullHeight = std::max(1, static_cast<int>(std::ceil((sample.y1 - originY) * scaleY)));
  int width = (fullWidth + factor - 1) / factor, height = (fullHeight + factor - 1) / factor;

  // A pixel-for-pixel copy (a plain blit), then block averages for the smaller copy.
  cairo_surface_t* full = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fullWidth, fullHeight);
  if (cairo_surface_status(full) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(full);
    return;
  }
  cairo_t* cc = cairo_create(full);
  cairo_scale(cc, scaleX, scaleY);
  cairo_translate(cc, -originX, -originY);
  cairo_set_source_surface(cc, target, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cc), CAIRO_FILTER_FAST);
  cairo_set_operator(cc, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cc);
  cairo_set_operator(cc, CAIRO_OPERATOR_OVER);
  for (size_t i = 0; i < beneath_.size(); ++i) {
    cairo_surface_t* group =
        i + 1 < beneath_.size() ? beneath_[i + 1] : cairo_get_group_target(cr_);
    cairo_set_source_surface(cc, group, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cc), CAIRO_FILTER_FAST);
    cairo_paint_with_alpha(cc, alphas_[i]);
  }
  cairo_destroy(cc);
  cairo_surface_flush(full);
  cairo_surface_t* capture = full;
  if (factor > 1) {
    capture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(capture) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(capture);
      cairo_surface_destroy(full);
      return;
    }
    downsample(cairo_image_surface_get_data(full), fullWidth, fullHeight,
               cairo_image_surface_get_stride(full), factor, cairo_image_surface_get_data(capture),
               cairo_image_surface_get_stride(capture));
    cairo_surface_destroy(full);
  }
  int stride = cairo_image_surface_get_stride(capture);
  uint8_t* data = cairo_image_surface_get_data(capture);
  size_t bytes = static_cast<size_t>(stride) * height;

  CairoBackdropCache* kept = nullptr;
  if (cache) {
    kept = dynamic_cast<CairoBackdropCache*>(cache->get());
    if (!kept) {
      *cache = std::make_unique<CairoBackdropCache>();
      kept = static_cast<CairoBackdropCache*>(cache->get());
    }
  }
  cairo_surface_t* blurred = nullptr;
  if (kept && kept->blurred && kept->width == width && kept->height == height &&
      kept->originX == originX && kept->originY == originY && kept->factor == factor &&
      kept->sigma == pixelSigma && kept->source.size() == bytes &&
      std::memcmp(kept->source.data(), data, bytes) == 0) {
    // Nothing beneath changed: the last result stands.
    blurred = cairo_surface_reference(kept->blurred);
    cairo_surface_destroy(capture);
  } else {
    ++computedBackdrops;
    if (kept) kept->source.assign(data, data + bytes);
    boxBlur(data, width, height, stride, 4, boxRadiusForSigma(pixelSigma / factor));
    cairo_surface_mark_dirty(capture);
    blurred = capture;
    if (kept) {
      if (kept->blurred) cairo_surface_destroy(kept->blurred);
      kept->blurred = cairo_surface_reference(blurred);
      kept->width = width, kept->height = height, kept->originX = originX, kept->originY = originY;
      kept->factor = factor, kept->sigma = pixelSigma;
    }
  }

  cairo_save(cr_);
  if (clip)
    setCairoPath(cr_, *clip);
  else
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr_);
  cairo_identity_matrix(cr_);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(blurred);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, scaleX / factor, scaleY / factor);
  cairo_matrix_translate(&m, -originX, -originY);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr_, pattern);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr_);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(blurred);
  cairo_restore(cr_);
}

}  // namespace quelvo
