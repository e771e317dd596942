#include "widgets/ring_coverage.h"

namespace quelvo {

double pixelEdgeShare(double s, double a, double b) {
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

uint8_t ringPixelCoverage(double x, double y2, double ay, double inner, double outer) {
  const double d = std::sqrt(x * x + y2);
  // A pixel reaches at most sqrt(2)/2 from its centre along any normal: beyond that from either
  // edge both shares are equal, and most pixels a ring's rows visit are such.
  constexpr double kReach = 0.7072;
  if (d >= outer + kReach || d <= inner - kReach) return 0;
  double a = 1, b = 0;
  if (d > 0) {
    const double k = 1 / d;
    a = std::abs(x) * k, b = ay * k;
    if (a < b) std::swap(a, b);
  }
  const double share = pixelEdgeShare(outer - d, a, b) - pixelEdgeShare(inner - d, a, b);
  if (!(share > 0)) return 0;
  return static_cast<uint8_t>(std::min(255, static_cast<int>(share * 255 + 0.5)));
}

void ringCoverage(uint8_t* mask, int stride, int width, int height, double cx, double cy,
                  double inner, double outer) {
  forEachRingPixel(width, height, cx, cy, inner, outer,
                   [&](int i, int j, uint8_t v) { mask[static_cast<long>(j) * stride + i] = v; });
}

}  // namespace quelvo
