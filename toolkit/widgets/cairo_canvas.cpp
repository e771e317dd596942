#include "widgets/cairo_canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <optional>

#include "widgets/blur.h"
#include "widgets/image_data.h"
#include "widgets/paragraph.h"
#include "widgets/repaint_boundary.h"
#include "widgets/ring_coverage.h"
#include "widgets/svg_library.h"

namespace quelvo {
namespace {

cairo_pattern_t* gradientPattern(const Gradient& g, Rect box) {
  cairo_pattern_t* pat;
  if (g.kind == Gradient::Kind::linear) {
    auto pt = [&](Alignment a) {
      return Offset{box.x + box.width * (a.x + 1) / 2, box.y + box.height * (a.y + 1) / 2};
    };
    Offset b = pt(g.begin), e = pt(g.end);
    pat = cairo_pattern_create_linear(b.x, b.y, e.x, e.y);
  } else {
    // Box-relative and absolute radials differ only in where the centre and radius come from.
    Offset c = g.absolute ? g.centreAt
                          : Offset{box.x + box.width * (g.center.x + 1) / 2,
                                   box.y + box.height * (g.center.y + 1) / 2};
    double r = g.absolute ? g.radiusAt : g.radius * std::min(box.width, box.height);
    pat = cairo_pattern_create_radial(c.x, c.y, 0, c.x, c.y, r);
  }
  for (const auto& s : g.stops)
    cairo_pattern_add_color_stop_rgba(pat, s.position, s.color.r, s.color.g, s.color.b,
                                      s.color.a * s.opacity);
  return pat;
}

cairo_operator_t cairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::srcOver:
      return CAIRO_OPERATOR_OVER;
    case BlendMode::dstIn:
      return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::dstOut:
      return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen:
      return CAIRO_OPERATOR_SCREEN;
  }
  return CAIRO_OPERATOR_OVER;
}

struct BlurEntry {
  cairo_surface_t* mask;
  double originX, originY;
};

struct BlurCache {
  static constexpr size_t kCapacity = 64;
  std::map<std::tuple<size_t, long, long>,
           std::pair<BlurEntry, std::list<std::tuple<size_t, long, long>>::iterator>>
      map;
  std::list<std::tuple<size_t, long, long>> order;
  size_t computed = 0;
  ~BlurCache() { clear(); }
  void clear() {
    for (auto& [k, v] : map) cairo_surface_destroy(v.first.mask);
    map.clear();
    order.clear();
  }
};

BlurCache& blurCache() {
  static BlurCache cache;
  return cache;
}

// The centre and radius of a path that is one circle as Path::addOval builds it.
std::optional<std::pair<Offset, double>> circleOf(const Path& p) {
  using Op = Path::Command::Op;
  const auto& c = p.commands();
  if (c.size() != 6 || c[0].op != Op::move || c[5].op != Op::close) return std::nullopt;
  for (size_t i = 1; i <= 4; ++i)
    if (c[i].op != Op::cubic) return std::nullopt;
  // The quarters end below, left of, above and right of the centre.
  const double cx = c[1].v[4], cy = c[0].v[1], r = c[0].v[0] - cx;
  const auto near = [&](double a, double b) { return std::abs(a - b) <= 1e-9 * (1 + r); };
  const bool circle = r > 0 && near(c[1].v[5] - cy, r) && near(c[2].v[4], cx - r) &&
                      near(c[2].v[5], cy) && near(c[3].v[4], cx) && near(c[3].v[5], cy - r) &&
                      near(c[4].v[4], c[0].v[0]) && near(c[4].v[5], cy);
  if (!circle) return std::nullopt;
  return std::pair{Offset{cx, cy}, r};
}

// The clip's rectangles in device space (the list's status says whether it is made of them).
cairo_rectangle_list_t* copyDeviceClip(cairo_t* cr) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  return list;
}

size_t& ringsBlendedInPlaceCount() {
  static size_t count = 0;
  return count;
}

size_t& imagesDrawnCount() {
  static size_t count = 0;
  return count;
}

// Blends the ring's coverage straight into an image target's pixels, as cairo's mask would, when
// the target takes it pixel for pixel (no device scale, a clip of whole-pixel rectangles, the
// usual operator): only the few thousand pixels a thin ring touches are visited, where a mask
// costs its whole box to clear and to composite. False leaves it to the mask.
// sx, sy and ox, oy are the target's device scale and offset.
bool blendRingInPlace(cairo_t* cr, cairo_surface_t* target, double sx, double sy, double ox,
                      double oy, double px, double py, double in, double out, Color color,
                      bool clipOneRect) {
  if (sx != 1 || sy != 1 || ox != std::floor(ox) || oy != std::floor(oy)) return false;
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 ||
      cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
    return false;
  cairo_rectangle_list_t* clip = copyDeviceClip(cr);
  bool whole = clip->status == CAIRO_STATUS_SUCCESS;
  for (int k = 0; whole && k < clip->num_rectangles; ++k) {
    const cairo_rectangle_t& q = clip->rectangles[k];
    whole = q.x == std::floor(q.x) && q.y == std::floor(q.y) && q.width == std::floor(q.width) &&
            q.height == std::floor(q.height);
  }
  cairo_rectangle_t inside;
  if (!whole) {
    cairo_rectangle_list_destroy(clip);
    clip = nullptr;
    // One upright rectangle off the pixel grid (a repaint boundary's box): its soft edges do not
    // matter to a ring lying within its whole pixels.
    if (!clipOneRect) return false;
    double x0, y0, x1, y1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    inside.x = std::floor(px - out - 2) - ox, inside.y = std::floor(py - out - 2) - oy;
    inside.width = std::ceil(px + out + 2) - ox - inside.x;
    inside.height = std::ceil(py + out + 2) - oy - inside.y;
    // The pixels the ring covers lie a pixel inside that box.
    if (inside.x + 1 < std::ceil(x0) || inside.y + 1 < std::ceil(y0) ||
        inside.x + inside.width - 1 > std::floor(x1) ||
        inside.y + inside.height - 1 > std::floor(y1))
      return false;
  }
  const int count = clip ? clip->num_rectangles : 1;
  const cairo_rectangle_t* rects = clip ? clip->rectangles : &inside;
  // The source as cairo hands a solid colour to pixman: premultiplied, 16 bits a channel, of
  // which the high byte is used.
  const auto channel = [](double v) {
    return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5) >> 8;
  };
  const double a = std::clamp(color.a, 0.0, 1.0);
  const uint32_t src[4] = {channel(color.b * a), channel(color.g * a), channel(color.r * a),
                           channel(a)};
  // pixman's rounded product of two 8-bit values.
  const auto mul = [](uint32_t x, uint32_t y) {
    const uint32_t t = x * y + 0x80;
    return ((t >> 8) + t) >> 8;
  };
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  const int width = cairo_image_surface_get_width(target),
            height = cairo_image_surface_get_height(target);
  for (int k = 0; k < count; ++k) {
    const cairo_rectangle_t& q = rects[k];
    // The ring's box within this rectangle, in the target's pixels; a pixel wider than the ring
    // needs, so that a ring whose centre lies on the pixel grid is folded when the box holds it.
    const int x0 = static_cast<int>(std::max({std::floor(px - out - 2), q.x + ox, 0.0})),
              y0 = static_cast<int>(std::max({std::floor(py - out - 2), q.y + oy, 0.0})),
              x1 = static_cast<int>(
                  std::min({std::ceil(px + out + 2), q.x + q.width + ox, double(width)})),
              y1 = static_cast<int>(
                  std::min({std::ceil(py + out + 2), q.y + q.height + oy, double(height)}));
    if (x1 <= x0 || y1 <= y0) continue;
    forEachRingPixel(x1 - x0, y1 - y0, px - x0, py - y0, in, out, [&](int i, int j, uint8_t m) {
      // (src IN coverage) OVER the pixel, byte for byte (blue, green, red, alpha in memory).
      auto* pixel = data + static_cast<long>(y0 + j) * stride + 4L * (x0 + i);
      uint32_t d[4];
      for (int c = 0; c < 4; ++c) d[c] = pixel[c];
      uint32_t s[4];
      for (int c = 0; c < 4; ++c) s[c] = mul(src[c], m);
      for (int c = 0; c < 4; ++c)
        pixel[c] = static_cast<unsigned char>(std::min(255u, s[c] + mul(d[c], 255 - s[3])));
    });
  }
  if (clip) cairo_rectangle_list_destroy(clip);
  cairo_surface_mark_dirty(target);
  ++ringsBlendedInPlaceCount();
  return true;
}

// Fills the ring between radii inner and outer about c through a mask of its coverage, when the
// transform keeps the circle round and the pixels square; false leaves the ring to cairo.
bool fillRingCoverage(cairo_t* cr, Offset c, double inner, double outer, Color color,
                      bool clipOneRect) {
  if (cairo_get_antialias(cr) == CAIRO_ANTIALIAS_NONE) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || !(m.xx > 0)) return false;
  cairo_surface_t* target = cairo_get_group_target(cr);
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  if (sx != sy || !(sx > 0)) return false;
  // From here on in the target's pixels.
  const double k = m.xx * sx, in = inner * k, out = outer * k;
  if (!(in >= kRingCoverageMinInner) || !std::isfinite(out)) return false;
  double px = c.x, py = c.y, x0, y0, x1, y1;
  cairo_user_to_device(cr, &px, &py);
  px = px * sx + ox, py = py * sy + oy;
  if (blendRingInPlace(cr, target, sx, sy, ox, oy, px, py, in, out, color, clipOneRect))
    return true;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  const double left = std::max(std::floor(px - out - 1), std::floor(x0 * sx + ox)),
               top = std::max(std::floor(py - out - 1), std::floor(y0 * sy + oy)),
               right = std::min(std::ceil(px + out + 1), std::ceil(x1 * sx + ox)),
               bottom = std::min(std::ceil(py + out + 1), std::ceil(y1 * sy + oy));
  if (!(right > left) || !(bottom > top)) return true;  // the clip hides it
  cairo_surface_t* mask = cairo_image_surface_create(
      CAIRO_FORMAT_A8, static_cast<int>(right - left), static_cast<int>(bottom - top));
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return false;
  }
  ringCoverage(cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask),
               cairo_image_surface_get_width(mask), cairo_image_surface_get_height(mask), px - left,
               py - top, in, out);
  cairo_surface_mark_dirty(mask);
  cairo_surface_set_device_scale(mask, sx, sy);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_matrix_t at;
  cairo_matrix_init_translate(&at, -(left - ox) / sx, -(top - oy) / sy);
  cairo_pattern_set_matrix(pattern, &at);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  cairo_mask(cr, pattern);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(mask);
  return true;
}

}  // namespace

void setCairoPath(cairo_t* cr, const Path& p) {
  cairo_new_path(cr);
  for (const auto& c : p.commands()) {
    using Op = Path::Command::Op;
    switch (c.op) {
      case Op::move:
        cairo_move_to(cr, c.v[0], c.v[1]);
        break;
      case Op::line:
        cairo_line_to(cr, c.v[0], c.v[1]);
        break;
      case Op::cubic:
        cairo_curve_to(cr, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        break;
      case Op::arc:
        if (c.v[4] >= c.v[3])
          cairo_arc(cr, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]);
        else
          cairo_arc_negative(cr, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]);
        break;
      case Op::close:
        cairo_close_path(cr);
        break;
    }
  }
}

size_t blurComputations() { return blurCache().computed; }
size_t ringsBlendedInPlace() { return ringsBlendedInPlaceCount(); }
size_t imagesDrawn() { return imagesDrawnCount(); }
void clearBlurCache() { blurCache().clear(); }

CairoCanvas::CairoCanvas(cairo_t* cr) : cr_(cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  base_[0] = m.xx, base_[1] = m.yx, base_[2] = m.xy, base_[3] = m.yy, base_[4] = m.x0,
  base_[5] = m.y0;
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
  clipOneRect_ = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles <= 1;
  cairo_rectangle_list_destroy(clip);
}

void CairoCanvas::noteRectClip() {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (m.xy != 0 || m.yx != 0) clipOneRect_ = false;
}

bool CairoCanvas::quickReject(Rect r) const {
  if (!culling_) return false;
  const Rect b = r.inflate(kCullSlack);
  double xs[4] = {b.x, b.right(), b.x, b.right()}, ys[4] = {b.y, b.y, b.bottom(), b.bottom()};
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr_, &xs[i], &ys[i]);
    x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]);
    y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
  }
  return std::none_of(cullRects_.begin(), cullRects_.end(), [&](const Rect& c) {
    return x1 > c.x && y1 > c.y && x0 < c.right() && y0 < c.bottom();
  });
}

void CairoCanvas::setCulling(bool on) {
  culling_ = on;
  cullRects_.clear();
  if (!on) return;
  // Two animations far apart damage two rectangles: what lies between them needs no painting,
  // so the clip's rectangles count, not their extents.
  cairo_rectangle_list_t* list = copyDeviceClip(cr_);
  if (list->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& q = list->rectangles[i];
      cullRects_.push_back({q.x, q.y, q.width, q.height});
    }
  } else {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    cairo_restore(cr_);
    cullRects_.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  cairo_rectangle_list_destroy(list);
}

void CairoCanvas::save() {
  saves_.push_back(std::nullopt);
  clipSaves_.push_back(clipOneRect_);
  cairo_save(cr_);
}

void CairoCanvas::restore() {
  if (flatFrom_ == static_cast<int>(saves_.size())) flatFrom_ = -1;
  if (!saves_.empty() && saves_.back()) {
    Layer layer = *saves_.back();
    cairo_pop_group_to_source(cr_);
    cairo_set_operator(cr_, cairoOperator(layer.mode));
    cairo_paint_with_alpha(cr_, layer.opacity);
    beneath_.pop_back();
  }
  if (!saves_.empty()) saves_.pop_back();
  if (!clipSaves_.empty()) clipOneRect_ = clipSaves_.back(), clipSaves_.pop_back();
  cairo_restore(cr_);
}

void CairoCanvas::saveLayer(Rect bounds, double opacity, BlendMode mode) {
  cairo_save(cr_);
  clipSaves_.push_back(clipOneRect_);
  if (flat()) {
    // Nothing under a flat transform is seen: the layer would stay empty.
    saves_.push_back(std::nullopt);
    return;
  }
  // The bounds also limit the modes that act where the layer is empty (dstIn clears there).
  if (bounds.width > 0 && bounds.height > 0) {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (mode == BlendMode::srcOver && (m.xy != 0 || m.yx != 0)) {
      // Turned or skewed, the bounds would clip every drawing in the layer along a slanted
      // edge; what is drawn over keeps within them, so their upright box serves as well.
      double xs[4] = {bounds.x, bounds.right(), bounds.right(), bounds.x},
             ys[4] = {bounds.y, bounds.y, bounds.bottom(), bounds.bottom()};
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr_, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]), y0 = std::min(y0, ys[i]);
        x1 = std::max(x1, xs[i]), y1 = std::max(y1, ys[i]);
      }
      cairo_identity_matrix(cr_);
      cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
      cairo_set_matrix(cr_, &m);
    } else {
      noteRectClip();
      cairo_rectangle(cr_, bounds.x, bounds.y, bounds.width, bounds.height);
    }
    cairo_clip(cr_);
  }
  beneath_.push_back(cairo_get_group_target(cr_));
  cairo_push_group(cr_);
  saves_.push_back(Layer{opacity, mode});
}

void CairoCanvas::translate(double dx, double dy) {
  if (flat()) return;
  if (!std::isfinite(dx) || !std::isfinite(dy)) {
    flatFrom_ = static_cast<int>(saves_.size());
    return;
  }
  cairo_translate(cr_, dx, dy);
}

void CairoCanvas::scale(double sx, double sy) {
  if (flat()) return;
  if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) {
    flatFrom_ = static_cast<int>(saves_.size());
    return;
  }
  cairo_scale(cr_, sx, sy);
}

void CairoCanvas::rotate(double r) {
  if (flat()) return;
  if (!std::isfinite(r)) {
    flatFrom_ = static_cast<int>(saves_.size());
    return;
  }
  cairo_rotate(cr_, r);
}

void CairoCanvas::clipRect(Rect r) {
  if (flat()) return;
  noteRectClip();
  cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
  cairo_clip(cr_);
}

void CairoCanvas::clipPath(const Path& p) {
  if (flat()) return;
  clipOneRect_ = false;
  setCairoPath(cr_, p);
  cairo_clip(cr_);
}

void CairoCanvas::drawPath(const Path& p, const Paint& paint) {
  if (flat()) return;
  // A stroked circle (the halo's rings) fills its annulus instead: the same pixels without
  // cairo's stroker, which costs more than the filling itself, and from the ring's own coverage
  // where it can, which costs less again.
  // (A stroke wider than the circle is left to cairo, which keeps a hole at its centre.)
  const bool over = paint.blend == BlendMode::srcOver;
  const auto circle = over && paint.stroke && !paint.gradient ? circleOf(p) : std::nullopt;
  if (circle && circle->second > paint.strokeWidth / 2) {
    const auto [c, r] = *circle;
    const double half = paint.strokeWidth / 2;
    if (fillRingCoverage(cr_, c, r - half, r + half, paint.color, clipOneRect_)) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_arc(cr_, c.x, c.y, r + half, 0, 2 * M_PI);
    cairo_close_path(cr_);
    cairo_new_sub_path(cr_);
    cairo_arc_negative(cr_, c.x, c.y, r - half, 2 * M_PI, 0);
    cairo_close_path(cr_);
    cairo_set_source_rgba(cr_, paint.color.r, paint.color.g, paint.color.b, paint.color.a);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return;
  }
  cairo_save(cr_);
  setCairoPath(cr_, p);
  if (!over) cairo_set_operator(cr_, cairoOperator(paint.blend));
  cairo_pattern_t* pat = nullptr;
  if (paint.gradient) {
    // An absolute radial needs no box, and the box of a curved path costs a flattening.
    const Gradient& g = *paint.gradient;
    const bool boxed = g.kind == Gradient::Kind::linear || !g.absolute;
    pat = gradientPattern(g, boxed ? p.bounds() : Rect{});
    cairo_set_source(cr_, pat);
  } else {
    cairo_set_source_rgba(cr_, paint.color.r, paint.color.g, paint.color.b, paint.color.a);
  }
  if (paint.stroke) {
    cairo_set_line_width(cr_, paint.strokeWidth);
    cairo_set_line_cap(cr_, paint.cap == StrokeCap::round    ? CAIRO_LINE_CAP_ROUND
                            : paint.cap == StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, paint.join == StrokeJoin::round   ? CAIRO_LINE_JOIN_ROUND
                             : paint.join == StrokeJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_);
  } else {
    cairo_fill(cr_);
  }
  if (pat) cairo_pattern_destroy(pat);
  cairo_restore(cr_);
}

void CairoCanvas::drawParagraph(const Paragraph& p, Offset at) {
  if (flat()) return;
  cairo_save(cr_);
  cairo_move_to(cr_, at.x, at.y);
  Color c = p.color();
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
  // Shaped once in logical px; cairo's transform places, scales and turns the glyphs. (Updating the
  // shared context from this cairo state would re-shape every paragraph measured after it.)
  pango_cairo_show_layout(cr_, p.layout());
  cairo_restore(cr_);
}

void CairoCanvas::drawImage(const std::shared_ptr<const ImageData>& image, Rect dst,
                            std::optional<Color> tint) {
  if (flat()) return;
  if (!image || image->size.isEmpty() || dst.width <= 0 || dst.height <= 0) return;
  ++imagesDrawnCount();
  cairo_save(cr_);
  cairo_rectangle(cr_, dst.x, dst.y, dst.width, dst.height);
  cairo_clip(cr_);
  if (tint) cairo_push_group(cr_);
  if (image->svg) {
    // A vector image exists only once the library was opened.
    RsvgRectangle viewport{dst.x, dst.y, dst.width, dst.height};
    svgLibrary()->renderDocument(static_cast<RsvgHandle*>(image->svg.get()), cr_, &viewport,
                                 nullptr);
  } else if (image->surface) {
    cairo_translate(cr_, dst.x, dst.y);
    cairo_scale(cr_, dst.width / image->size.width, dst.height / image->size.height);
    cairo_set_source_surface(cr_, static_cast<cairo_surface_t*>(image->surface.get()), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
  }
  if (tint) {
    // The tint takes the image's shape. The group's pattern is in the user space of the pop, so
    // the mask is applied in that space too (not in device space).
    cairo_pattern_t* mask = cairo_pop_group(cr_);
    cairo_set_source_rgba(cr_, tint->r, tint->g, tint->b, tint->a);
    cairo_mask(cr_, mask);
    cairo_pattern_destroy(mask);
  }
  cairo_restore(cr_);
}

void CairoCanvas::drawBlurredPath(const Path& p, Color color, double sigma) {
  if (flat()) return;
  if (sigma <= 0) {
    drawPath(p, Paint{.color = color});
    return;
  }
  Rect b = p.bounds();
  int pad = static_cast<int>(std::ceil(sigma * 3));
  auto key = std::make_tuple(p.hash(), std::lround(sigma * 100), 0L);
  auto& cache = blurCache();
  BlurEntry entry;
  auto it = cache.map.find(key);
  if (it != cache.map.end()) {
    entry = it->second.first;
    cache.order.splice(cache.order.begin(), cache.order, it->second.second);
  } else {
    ++cache.computed;
    int w = static_cast<int>(std::ceil(b.width)) + 2 * pad,
        h = static_cast<int>(std::ceil(b.height)) + 2 * pad;
    w = std::max(w, 1), h = std::max(h, 1);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* mc = cairo_create(mask);
    cairo_translate(mc, pad - b.x, pad - b.y);
    setCairoPath(mc, p);
    cairo_fill(mc);
    cairo_destroy(mc);
    cairo_surface_flush(mask);
    int stride = cairo_image_surface_get_stride(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    boxBlur(data, w, h, stride, 1, boxRadiusForSigma(sigma));
    cairo_surface_mark_dirty(mask);
    entry = {mask, b.x - pad, b.y - pad};
    cache.order.push_front(key);
    cache.map[key] = {entry, cache.order.begin()};
    if (cache.map.size() > BlurCache::kCapacity) {
      auto last = cache.order.back();
      cairo_surface_destroy(cache.map[last].first.mask);
      cache.map.erase(last);
      cache.order.pop_back();
    }
  }
  cairo_save(cr_);
  cairo_set_source_rgba(cr_, color.r, color.g, color.b, color.a);
  cairo_mask_surface(cr_, entry.mask, entry.originX, entry.originY);
  cairo_restore(cr_);
}

void CairoCanvas::pushOpacity(double alpha) {
  alphas_.push_back(alpha);
  beneath_.push_back(cairo_get_group_target(cr_));
  cairo_push_group(cr_);
}

void CairoCanvas::popOpacity() {
  if (alphas_.empty()) return;
  double alpha = alphas_.back();
  alphas_.pop_back();
  beneath_.pop_back();
  cairo_pop_group_to_source(cr_);
  cairo_paint_with_alpha(cr_, alpha);
}

}  // namespace quelvo
