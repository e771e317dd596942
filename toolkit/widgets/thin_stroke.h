#pragma once
// The coverage of a thin round-capped stroke (the assistant's arms) computed from each pixel's
// distance to its centre line. cairo strokes a non-solid source through its span compositor, one
// pixman call a row, each clearing its scanline buffers: for a stroke two or three pixels wide that
// costs many times the few hundred pixels it covers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "widgets/geometry.h"
#include "widgets/ring_coverage.h"

namespace quelvo {

// The box of a polyline's points; left > right when it has none.
struct LineBox {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
};
inline LineBox lineBox(const std::vector<Offset>& line) {
  LineBox b;
  for (const Offset& p : line) {
    b.left = std::min(b.left, p.x), b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x), b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

// Calls visit(i, j, coverage) exactly once for each pixel (i, j) of a width x height window that
// the stroke of half width `half` along the polyline covers, coverage 1..255 its share of the
// pixel; the polyline in the window's pixels. Keeps a scratch entry for each pixel of the line's
// box within the window. Ends and corners are round; a polyline of one point draws nothing.
template <class Visit>
void forEachStrokePixel(const std::vector<Offset>& line, double half, int width, int height,
                        Visit&& visit) {
  if (!(half > 0) || !std::isfinite(half) || line.size() < 2) return;
  // A pixel's corners lie within 0.71 of its centre: one pixel's margin finds every one touched.
  const double reach = half + 1;
  const auto [left, top, right, bottom] = lineBox(line);
  if (!(right >= left) || !std::isfinite(right - left) || !std::isfinite(bottom - top)) return;
  // Clamped before the casts: a line far off the window stays a number an int holds.
  const auto column = [&](double x) { return static_cast<int>(std::clamp(x, 0.0, double(width))); };
  const auto row = [&](double y) { return static_cast<int>(std::clamp(y, 0.0, double(height))); };
  const int x0 = column(std::floor(left - reach)), y0 = row(std::floor(top - reach)),
            x1 = column(std::ceil(right + reach)), y1 = row(std::ceil(bottom + reach));
  if (x1 <= x0 || y1 <= y0) return;
  const int w = x1 - x0;
  // For each pixel of the box, the nearest point of the centre line: its squared distance and the
  // direction from it, which is the nearest edge's normal.
  struct Nearest {
    double d2 = std::numeric_limits<double>::infinity(), dx = 0, dy = 0;
  };
  thread_local std::vector<Nearest> nearest;
  nearest.assign(static_cast<size_t>(w) * (y1 - y0), Nearest{});
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    const Offset p = line[k], e = line[k + 1] - line[k];
    const double len2 = e.x * e.x + e.y * e.y;
    const int sx0 = std::max(x0, column(std::floor(std::min(p.x, p.x + e.x) - reach))),
              sy0 = std::max(y0, row(std::floor(std::min(p.y, p.y + e.y) - reach))),
              sx1 = std::min(x1, column(std::ceil(std::max(p.x, p.x + e.x) + reach))),
              sy1 = std::min(y1, row(std::ceil(std::max(p.y, p.y + e.y) + reach)));
    for (int j = sy0; j < sy1; ++j) {
      const double cy = j + 0.5 - p.y;
      Nearest* cells = nearest.data() + static_cast<size_t>(j - y0) * w - x0;
      for (int i = sx0; i < sx1; ++i) {
        const double cx = i + 0.5 - p.x;
        const double t = len2 > 0 ? std::clamp((cx * e.x + cy * e.y) / len2, 0.0, 1.0) : 0;
        const double vx = cx - t * e.x, vy = cy - t * e.y, d2 = vx * vx + vy * vy;
        if (d2 < cells[i].d2) cells[i] = {d2, vx, vy};
      }
    }
  }
  constexpr double kReach = 0.7072;  // beyond it from both edges a pixel is all out
  const double far2 = (half + kReach) * (half + kReach);
  for (int j = y0; j < y1; ++j) {
    const Nearest* cells = nearest.data() + static_cast<size_t>(j - y0) * w - x0;
    for (int i = x0; i < x1; ++i) {
      const Nearest& n = cells[i];
      if (!(n.d2 < far2)) continue;
      const double d = std::sqrt(n.d2);
      double a = 1, b = 0;
      if (d > 0) {
        a = std::abs(n.dx) / d, b = std::abs(n.dy) / d;
        if (a < b) std::swap(a, b);
      }
      // The band between the edges at half on either side of the line, seen from the pixel.
      const double share = pixelEdgeShare(half - d, a, b) - pixelEdgeShare(-half - d, a, b);
      if (!(share > 0)) continue;
      const auto v = static_cast<uint8_t>(std::min(255, static_cast<int>(share * 255 + 0.5)));
      if (v > 0) visit(i, j, v);
    }
  }
  // The scratch of a large stroke is not kept for the small ones that follow.
  if (nearest.capacity() > 16384) std::vector<Nearest>().swap(nearest);
}

}  // namespace quelvo
