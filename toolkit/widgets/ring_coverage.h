#pragma once
// The coverage of a thin ring (the halo's circles) computed pixel by pixel near its edges only.
// cairo's scan converter steps every sub-row of the ring's whole box for each circle, which costs
// several times more than the few thousand pixels a thin ring touches.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace quelvo {

// Below this inner radius (px) a pixel's edge is too curved to be taken as straight.
inline constexpr double kRingCoverageMinInner = 4;

// The share of a unit pixel on the inner side of a straight edge at signed distance s from the
// pixel's centre, the edge's normal having the components a >= b >= 0: the square's projection on
// the normal is a trapezoid.
double pixelEdgeShare(double s, double a, double b);

// The share (0..255) of the pixel whose centre lies at (x, y) from the ring's centre (y2 = y * y,
// ay = |y|). Kept out of line so that every caller rounds alike: the mask and the pixels blended in
// place agree to the level.
uint8_t ringPixelCoverage(double x, double y2, double ay, double inner, double outer);

// Calls visit(i, j, coverage) exactly once for each pixel (i, j) of a width x height window that
// the ring between the circles of radii inner < outer about (cx, cy) covers, coverage 1..255 its
// share of the pixel; in the window's pixels.
template <class Visit>
void forEachRingPixel(int width, int height, double cx, double cy, double inner, double outer,
                      Visit&& visit) {
  if (!(inner > 0) || !(outer > inner)) return;
  // A pixel's corners lie within 0.71 of its centre: one pixel's margin finds every one touched.
  const double reach = outer + 1, hole = inner - 1;
  // A centre on the pixel grid or between two pixels makes the ring's quarters mirror images:
  // one is computed and copied to the others, when the mask holds the whole ring.
  const bool whole =
      cx - reach >= 0 && cy - reach >= 0 && cx + reach <= width - 1 && cy + reach <= height - 1;
  const bool foldX = whole && std::floor(2 * cx) == 2 * cx,
             foldY = whole && std::floor(2 * cy) == 2 * cy;
  const int mirrorX = static_cast<int>(2 * cx) - 1, mirrorY = static_cast<int>(2 * cy) - 1;
  const int rowFirst = std::max(0, static_cast<int>(std::floor(cy - reach)));
  const int rowLast = std::min(height - 1, static_cast<int>(std::ceil(cy + reach)));
  for (int j = rowFirst; j <= rowLast; ++j) {
    const double y = j + 0.5 - cy, y2 = y * y, ay = std::abs(y);
    if (foldY && y > 0) break;
    if (y2 >= reach * reach) continue;
    const double far = std::sqrt(reach * reach - y2);
    const double near = hole > ay ? std::sqrt(hole * hole - y2) : 0;
    const int twin = foldY ? mirrorY - j : j;
    const auto span = [&](int first, int last) {
      first = std::max(first, 0), last = std::min(last, width - 1);
      for (int i = first; i <= last; ++i) {
        const auto v = ringPixelCoverage(i + 0.5 - cx, y2, ay, inner, outer);
        if (v == 0) continue;
        // The middle row or column of a fold is its own mirror image.
        const int mirror = foldX ? mirrorX - i : i;
        visit(i, j, v);
        if (twin != j) visit(i, twin, v);
        if (mirror != i) {
          visit(mirror, j, v);
          if (twin != j) visit(mirror, twin, v);
        }
      }
    };
    const int left = static_cast<int>(std::floor(cx - far)),
              right = static_cast<int>(std::ceil(cx + far));
    // Folded, the left half of the row stands for both.
    const int middle = static_cast<int>(std::floor(cx - 0.5));
    if (near > 1) {
      // The row crosses the hole: its left and right arcs.
      const int leftEnd = static_cast<int>(std::ceil(cx - near + 1));
      span(left, foldX ? std::min(leftEnd, middle) : leftEnd);
      // Past the left arc's end: a hole barely a pixel wide has the arcs meet.
      if (!foldX) span(std::max(static_cast<int>(std::floor(cx + near - 1)), leftEnd + 1), right);
    } else {
      span(left, foldX ? middle : right);
    }
  }
}

// Writes into mask (one byte a pixel, stride bytes a row, width x height, cleared beforehand) the
// share of each pixel the ring covers. Pixels the ring misses are left as they are.
void ringCoverage(uint8_t* mask, int stride, int width, int height, double cx, double cy,
                  double inner, double outer);

}  // namespace quelvo
