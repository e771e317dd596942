/*
 * Follows a paint by keeping one affine matrix and one clip rectangle, which save and restore push
 * and pop together. Transforms change the matrix only. Clips are mapped through it at once, so
 * clip_ is in root pixels and later transforms leave it alone.
 */
#pragma once
// A canvas that draws nothing and follows the transform and the clip bounds of a paint, for walks
// over the painted tree (semantics, the tester's backdrop records).
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "widgets/canvas.h"

namespace quelvo {

class TrackingCanvas : public Canvas {
 public:
  void save() override { stack_.push_back({m_, clip_}); }
  void restore() override {
    // A restore without a matching save changes nothing.
    if (stack_.empty()) return;
    m_ = stack_.back().m, clip_ = stack_.back().clip;
    stack_.pop_back();
  }
  void translate(double dx, double dy) override {
    // The offset is in local units, so it goes through the matrix: after scale(2, 2),
    // translate(10, 0) moves the origin by 20.
    m_[4] += m_[0] * dx + m_[2] * dy;
    m_[5] += m_[1] * dx + m_[3] * dy;
  }
  void scale(double sx, double sy) override { m_[0] *= sx, m_[1] *= sx, m_[2] *= sy, m_[3] *= sy; }
  void rotate(double r) override {
    double c = std::cos(r), s = std::sin(r);
    // Works on a copy, because each new column needs both old ones.
    std::array<double, 6> n = m_;
    n[0] = m_[0] * c + m_[2] * s, n[1] = m_[1] * c + m_[3] * s;
    n[2] = -m_[0] * s + m_[2] * c, n[3] = -m_[1] * s + m_[3] * c;
    m_ = n;
  }
  // Under a rotation the clip grows to its bounding box: a 10 x 10 square turned by 45 degrees
  // counts as about 14.1 x 14.1.
  void clipRect(Rect r) override { clip_ = intersect(clip_, toRoot(r)); }
  void clipPath(const Path& p) override { clip_ = intersect(clip_, toRoot(p.bounds())); }
  void drawPath(const Path&, const Paint&) override {}
  void drawParagraph(const Paragraph&, Offset) override {}
  void drawImage(const std::shared_ptr<const ImageData>&, Rect, std::optional<Color>) override {}
  void drawBlurredPath(const Path&, Color, double) override {}
  void pushOpacity(double) override {}
  void popOpacity() override {}

  // The bounds of r (local) in root px.
  Rect toRoot(Rect r) const {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // All four corners are mapped, since a rotation or a negative scale can make any of them the
    // outermost.
    for (Offset p : {Offset{r.x, r.y}, Offset{r.x + r.width, r.y}, Offset{r.x, r.y + r.height},
                     Offset{r.x + r.width, r.y + r.height}}) {
      double x = m_[0] * p.x + m_[2] * p.y + m_[4], y = m_[1] * p.x + m_[3] * p.y + m_[5];
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // The clip bounds in root px (unbounded until something clips).
  Rect clipBounds() const { return clip_; }
  static Rect intersect(Rect a, Rect b) {
    double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    double x1 = std::min(a.x + a.width, b.x + b.width),
           y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that don't meet give a zero width or height, never a negative one.
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
  }

 private:
  struct Saved {
    std::array<double, 6> m;
    Rect clip;
  };
  // Starts as the identity; x = m[0] * px + m[2] * py + m[4], and y uses the odd entries likewise.
  std::array<double, 6> m_{1, 0, 0, 1, 0, 0};
  Rect clip_{-1e9, -1e9, 2e9, 2e9};
  std::vector<Saved> stack_;
};

}  // namespace quelvo
