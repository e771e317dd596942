#include "widgets/ring_coverage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quelvo {
namespace {

// The share of a unit pixel on the inner side of a straight edge at signed distance s from the
// pixel's centre, the edge's normal having the components a >= b >= 0: the square's projection on
// the normal is a trapezoid.
double edgeShare(double s, double a, double b) {
  const double outer = (a + b) / 2, flat = (a - b) / 2;
  if (s <= -outer) return 0;
  if (s >= outer) return 1;
  if (s < -flat) {
    const double u = s + outer;
    return u * u / (2 * a * b);
  }
  if (s > flat) {
    const double u = outer - s;
    return 1 - u * u / (2 * a * b);
  }
  return 0.5 + s / a;
}

}  // namespace

void ringCoverage(uint8_t* mask, int stride, int width, int height, double cx, double cy,
                  double inner, double outer) {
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
    uint8_t* row = mask + static_cast<long>(j) * stride;
    uint8_t* twin = foldY ? mask + static_cast<long>(mirrorY - j) * stride : row;
    const auto span = [&](int first, int last) {
      first = std::max(first, 0), last = std::min(last, width - 1);
      for (int i = first; i <= last; ++i) {
        const double x = i + 0.5 - cx;
        const double d = std::sqrt(x * x + y2);
        double a = 1, b = 0;
        if (d > 0) {
          const double k = 1 / d;
          a = std::abs(x) * k, b = ay * k;
          if (a < b) std::swap(a, b);
        }
        const double share = edgeShare(outer - d, a, b) - edgeShare(inner - d, a, b);
        if (!(share > 0)) continue;
        const auto v = static_cast<uint8_t>(std::min(255, static_cast<int>(share * 255 + 0.5)));
        row[i] = twin[i] = v;
        if (foldX) row[mirrorX - i] = twin[mirrorX - i] = v;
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
      if (!foldX) span(static_cast<int>(std::floor(cx + near - 1)), right);
    } else {
      span(left, foldX ? middle : right);
    }
  }
}

}  // namespace quelvo
