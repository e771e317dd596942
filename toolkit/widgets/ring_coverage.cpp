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
  const int rowFirst = std::max(0, static_cast<int>(std::floor(cy - reach)));
  const int rowLast = std::min(height - 1, static_cast<int>(std::ceil(cy + reach)));
  for (int j = rowFirst; j <= rowLast; ++j) {
    const double y = j + 0.5 - cy, y2 = y * y, ay = std::abs(y);
    if (y2 >= reach * reach) continue;
    const double far = std::sqrt(reach * reach - y2);
    const double near = hole > ay ? std::sqrt(hole * hole - y2) : 0;
    uint8_t* row = mask + static_cast<long>(j) * stride;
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
        if (share > 0)
          row[i] = static_cast<uint8_t>(std::min(255, static_cast<int>(share * 255 + 0.5)));
      }
    };
    const int left = static_cast<int>(std::floor(cx - far)),
              right = static_cast<int>(std::ceil(cx + far));
    if (near > 1) {
      // The row crosses the hole: its left and right arcs.
      span(left, static_cast<int>(std::ceil(cx - near + 1)));
      span(static_cast<int>(std::floor(cx + near - 1)), right);
    } else {
      span(left, right);
    }
  }
}

}  // namespace quelvo
