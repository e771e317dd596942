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
#include "widgets/thin_stroke.h"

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

size_t& strokesBlendedInPlaceCount() {
  static size_t count = 0;
  return count;
}

size_t& imagesDrawnCount() {
  static size_t count = 0;
  return count;
}

// Where an op may blend straight into an image target's pixels, as cairo's mask would: the
// target takes it pixel for pixel (no device scale, a whole-pixel offset, the usual operator) and
// the clip is whole-pixel rectangles, or one upright rectangle off the pixel grid (a repaint
// boundary's box) that holds the op's box (device space, whole pixels) with a pixel to spare:
// its soft edges do not matter to pixels lying within its whole ones.
class InPlaceTarget {
 public:
  // sx, sy and ox, oy are the target's device scale and offset.
  InPlaceTarget(cairo_t* cr, cairo_surface_t* target, double sx, double sy, double ox, double oy,
                const cairo_rectangle_t& box, bool clipOneRect)
      : target_(target), ox_(ox), oy_(oy) {
    if (sx != 1 || sy != 1 || ox != std::floor(ox) || oy != std::floor(oy)) return;
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 ||
        cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
      return;
    clip_ = copyDeviceClip(cr);
    bool whole = clip_->status == CAIRO_STATUS_SUCCESS;
    for (int k = 0; whole && k < clip_->num_rectangles; ++k) {
      const cairo_rectangle_t& q = clip_->rectangles[k];
      whole = q.x == std::floor(q.x) && q.y == std::floor(q.y) && q.width == std::floor(q.width) &&
              q.height == std::floor(q.height);
    }
    if (whole) {
      rects_ = clip_->rectangles, count_ = clip_->num_rectangles;
    } else {
      cairo_rectangle_list_destroy(clip_);
      clip_ = nullptr;
      if (!clipOneRect) return;
      double x0, y0, x1, y1;
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
      cairo_restore(cr);
      if (box.x + 1 < std::ceil(x0) || box.y + 1 < std::ceil(y0) ||
          box.x + box.width - 1 > std::floor(x1) || box.y + box.height - 1 > std::floor(y1))
        return;
      inside_ = box, rects_ = &inside_, count_ = 1;
    }
    cairo_surface_flush(target);
    data_ = cairo_image_surface_get_data(target);
    stride_ = cairo_image_surface_get_stride(target);
    width_ = cairo_image_surface_get_width(target),
    height_ = cairo_image_surface_get_height(target);
  }
  ~InPlaceTarget() {
    if (clip_) cairo_rectangle_list_destroy(clip_);
    if (data_) cairo_surface_mark_dirty(target_);
  }
  InPlaceTarget(const InPlaceTarget&) = delete;
  InPlaceTarget& operator=(const InPlaceTarget&) = delete;

  bool usable() const { return data_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  int count() const { return count_; }
  // Rectangle k in the target's pixels, within the surface.
  void pixelRect(int k, int& x0, int& y0, int& x1, int& y1) const {
    const cairo_rectangle_t& q = rects_[k];
    x0 = static_cast<int>(std::max(q.x + ox_, 0.0)),
    y0 = static_cast<int>(std::max(q.y + oy_, 0.0));
    x1 = static_cast<int>(std::min(q.x + q.width + ox_, double(width_)));
    y1 = static_cast<int>(std::min(q.y + q.height + oy_, double(height_)));
  }
  // (src IN coverage) OVER the pixel at (x, y) of the target, byte for byte as pixman blends it;
  // src premultiplied (blue, green, red, alpha, as in memory).
  void blend(int x, int y, const uint32_t src[4], uint32_t coverage) {
    // pixman's rounded product of two 8-bit values.
    const auto mul = [](uint32_t a, uint32_t b) {
      const uint32_t t = a * b + 0x80;
      return ((t >> 8) + t) >> 8;
    };
    unsigned char* pixel = data_ + static_cast<long>(y) * stride_ + 4L * x;
    uint32_t s[4];
    for (int c = 0; c < 4; ++c) s[c] = mul(src[c], coverage);
    for (int c = 0; c < 4; ++c)
      pixel[c] = static_cast<unsigned char>(std::min(255u, s[c] + mul(pixel[c], 255 - s[3])));
  }

 private:
  cairo_surface_t* target_;
  double ox_, oy_;
  cairo_rectangle_list_t* clip_ = nullptr;
  cairo_rectangle_t inside_{};
  const cairo_rectangle_t* rects_ = nullptr;
  int count_ = 0;
  unsigned char* data_ = nullptr;
  int stride_ = 0, width_ = 0, height_ = 0;
};

// A colour as cairo hands it to pixman: premultiplied, 16 bits a channel, of which the high byte
// is used; blue, green, red, alpha.
void pixmanColour(double r, double g, double b, double a, uint32_t out[4]) {
  const auto channel = [](double v) {
    return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5) >> 8;
  };
  a = std::clamp(a, 0.0, 1.0);
  out[0] = channel(b * a), out[1] = channel(g * a), out[2] = channel(r * a), out[3] = channel(a);
}

// Blends the ring's coverage straight into an image target's pixels, when the target takes it
// (InPlaceTarget): only the few thousand pixels a thin ring touches are visited, where a mask
// costs its whole box to clear and to composite. False leaves it to the mask.
bool blendRingInPlace(cairo_t* cr, cairo_surface_t* target, double sx, double sy, double ox,
                      double oy, double px, double py, double in, double out, Color color,
                      bool clipOneRect) {
  cairo_rectangle_t box;
  box.x = std::floor(px - out - 2) - ox, box.y = std::floor(py - out - 2) - oy;
  box.width = std::ceil(px + out + 2) - ox - box.x;
  box.height = std::ceil(py + out + 2) - oy - box.y;
  InPlaceTarget t(cr, target, sx, sy, ox, oy, box, clipOneRect);
  if (!t.usable()) return false;
  uint32_t src[4];
  pixmanColour(color.r, color.g, color.b, color.a, src);
  for (int k = 0; k < t.count(); ++k) {
    int qx0, qy0, qx1, qy1;
    t.pixelRect(k, qx0, qy0, qx1, qy1);
    // The ring's box within this rectangle; a pixel wider than the ring needs, so that a ring
    // whose centre lies on the pixel grid is folded when the box holds it.
    const int x0 = std::max(static_cast<int>(std::floor(px - out - 2)), qx0),
              y0 = std::max(static_cast<int>(std::floor(py - out - 2)), qy0),
              x1 = std::min(static_cast<int>(std::ceil(px + out + 2)), qx1),
              y1 = std::min(static_cast<int>(std::ceil(py + out + 2)), qy1);
    if (x1 <= x0 || y1 <= y0) continue;
    forEachRingPixel(x1 - x0, y1 - y0, px - x0, py - y0, in, out,
                     [&](int i, int j, uint8_t m) { t.blend(x0 + i, y0 + j, src, m); });
  }
  ++ringsBlendedInPlaceCount();
  return true;
}

// The stops of a radial gradient at 256 steps from its centre to its rim, as pixman colours
// (stops interpolated unpremultiplied, then premultiplied; padded past either end).
// The last gradient's table is kept: the arms draw the same three gradients at every frame.
using RadialTable = uint32_t[256][4];
const RadialTable& radialTable(const std::vector<GradientStop>& stops) {
  thread_local std::vector<GradientStop> kept;
  thread_local RadialTable table;
  if (stops == kept) return table;
  for (int i = 0; i < 256; ++i) {
    const double t = i / 255.0;
    // lo and hi: the stops around t, the same one past either end.
    size_t k = 0;
    while (k < stops.size() && stops[k].position < t) ++k;
    const GradientStop& hi = stops[std::min(k, stops.size() - 1)];
    const GradientStop& lo = stops[k == 0 ? 0 : k - 1];
    const double span = hi.position - lo.position;
    const double u = span > 0 ? (t - lo.position) / span : 1;
    const auto mix = [&](double a, double b) { return a + (b - a) * u; };
    pixmanColour(mix(lo.color.r, hi.color.r), mix(lo.color.g, hi.color.g),
                 mix(lo.color.b, hi.color.b), mix(lo.color.a * lo.opacity, hi.color.a * hi.opacity),
                 table[i]);
  }
  kept = stops;
  return table;
}

// A thin round-capped stroke with an absolute radial gradient (the assistant's arms) blended in
// place from its own coverage (thin_stroke.h), a single sub-path, when the transform keeps
// shapes nearly round: the pen is taken as round at the transform's mean scale, which moves an edge
// of a stroke of at most 7 px by at most a few tenths of a pixel under a stretch of 12 %. False
// leaves it to cairo.
bool strokeInPlace(cairo_t* cr, const Path& p, const Paint& paint, bool clipOneRect) {
  const Gradient& g = *paint.gradient;
  if (g.kind != Gradient::Kind::radial || !g.absolute || !(g.radiusAt > 0) || g.stops.empty() ||
      paint.cap != StrokeCap::round || cairo_get_antialias(cr) == CAIRO_ANTIALIAS_NONE)
    return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The transform's two scales (its singular values).
  const double e = (m.xx + m.yy) / 2, f = (m.xx - m.yy) / 2, gg = (m.yx + m.xy) / 2,
               h = (m.yx - m.xy) / 2;
  const double q = std::hypot(e, h), r = std::hypot(f, gg);
  const double big = q + r, small = std::abs(q - r);
  if (!(small > 0) || big > 1.12 * small) return false;
  const double half = paint.strokeWidth / 2 * std::sqrt(big * small);
  if (!(half > 0.25) || half > 3.5) return false;
  cairo_surface_t* target = cairo_get_group_target(cr);
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  // The centre line in the target's pixels, curves cut into chords that stray at most 1/20 px.
  const auto toPixels = [&](double x, double y) {
    cairo_matrix_transform_point(&m, &x, &y);
    return Offset{x + ox, y + oy};
  };
  thread_local std::vector<Offset> line;
  line.clear();
  Offset cur, heading;  // heading: the direction the last curve ended in, zero at a corner
  for (const auto& c : p.commands()) {
    using Op = Path::Command::Op;
    if (c.op == Op::move) {
      // One sub-path: another's edge may share a pixel with its edge, and the nearest line alone
      // would under-count that pixel.
      if (!line.empty()) return false;
      cur = toPixels(c.v[0], c.v[1]), heading = {};
      line.push_back(cur);
    } else if (line.empty()) {
      return false;
    } else if (c.op == Op::line) {
      // Corners are round here: a sharp one keeps cairo's join.
      if (paint.join != StrokeJoin::round) return false;
      cur = toPixels(c.v[0], c.v[1]);
      line.push_back(cur);
    } else if (c.op == Op::cubic) {
      const Offset p0 = cur, p1 = toPixels(c.v[0], c.v[1]), p2 = toPixels(c.v[2], c.v[3]),
                   p3 = toPixels(c.v[4], c.v[5]);
      // Curves that meet at an angle of more than 3 degrees have a corner cairo joins its way.
      const auto direction = [](Offset a, Offset b, Offset c, Offset d) {
        const Offset v = b - a != Offset{} ? b - a : c - a != Offset{} ? c - a : d - a;
        const double n = v.distance();
        return n > 0 ? v * (1 / n) : Offset{};
      };
      const Offset in = direction(p0, p1, p2, p3);
      if (paint.join != StrokeJoin::round && line.size() > 1 &&
          !(heading.x * in.x + heading.y * in.y > std::cos(3 * M_PI / 180)))
        return false;
      heading = direction(p3, p2, p1, p0) * -1;
      // Wang's bound on the chords a cubic needs.
      const double dd = std::max((p0 - p1 * 2 + p2).distance(), (p1 - p2 * 2 + p3).distance());
      if (!std::isfinite(dd)) return false;
      const int n = static_cast<int>(std::clamp(std::ceil(std::sqrt(0.75 * dd / 0.05)), 1.0, 64.0));
      for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        line.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                       p3 * (t * t * t));
      }
      cur = p3;
    } else {
      return false;  // arcs and closed outlines (their joins) stay cairo's
    }
  }
  const auto [left, top, right, bottom] = lineBox(line);
  if (!(right >= left) || !std::isfinite(right - left) || !std::isfinite(bottom - top))
    return !(right >= left);  // nothing to draw, or numbers cairo must judge
  cairo_rectangle_t box;
  box.x = std::floor(left - half - 2) - ox, box.y = std::floor(top - half - 2) - oy;
  box.width = std::ceil(right + half + 2) - ox - box.x;
  box.height = std::ceil(bottom + half + 2) - oy - box.y;
  // A small shape only (a scratch entry a pixel of its box): a long one is cairo's.
  if (box.width * box.height > 256 * 256) return false;
  cairo_matrix_t inverse = m;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return false;
  InPlaceTarget t(cr, target, sx, sy, ox, oy, box, clipOneRect);
  if (!t.usable() || t.count() > 4) return false;
  const RadialTable& table = radialTable(g.stops);
  int rx0[4], ry0[4], rx1[4], ry1[4];
  const int rects = t.count();
  for (int k = 0; k < rects; ++k) t.pixelRect(k, rx0[k], ry0[k], rx1[k], ry1[k]);
  forEachStrokePixel(line, half, t.width(), t.height(), [&](int i, int j, uint8_t v) {
    bool in = false;
    for (int k = 0; k < rects && !in; ++k)
      in = i >= rx0[k] && i < rx1[k] && j >= ry0[k] && j < ry1[k];
    if (!in) return;
    double x = i + 0.5 - ox, y = j + 0.5 - oy;
    cairo_matrix_transform_point(&inverse, &x, &y);
    const double d = std::hypot(x - g.centreAt.x, y - g.centreAt.y) / g.radiusAt;
    const int step = static_cast<int>(std::min(255.0, d * 255 + 0.5));
    t.blend(i, j, table[step], v);
  });
  ++strokesBlendedInPlaceCount();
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
size_t strokesBlendedInPlace() { return strokesBlendedInPlaceCount(); }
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
  if (over && paint.stroke && paint.gradient && strokeInPlace(cr_, p, paint, clipOneRect_)) return;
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
