#include "widgets/blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quelvo {

int boxRadiusForSigma(double sigma) {
  if (sigma <= 0) return 0;
  return std::max(1, static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma / 3.0 + 1) - 0.5)));
}

void boxBlur(uint8_t* px, int w, int h, int stride, int ch, int radius) {
  if (radius < 1 || w <= 0 || h <= 0) return;
  const uint64_t mul = (uint64_t{1} << 32) / (2 * radius + 1);
  auto avg = [mul](uint32_t sum) { return static_cast<uint8_t>((sum * mul + (uint64_t{1} << 31)) >> 32); };
  const int rowBytes = w * ch;
  std::vector<uint8_t> tmp(static_cast<size_t>(rowBytes) * h);
  std::vector<uint32_t> sums(rowBytes);
  for (int pass = 0; pass < 3; ++pass) {
    // Horizontal: px -> tmp, one row at a time.
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = px + static_cast<size_t>(y) * stride;
      uint8_t* dst = tmp.data() + static_cast<size_t>(y) * rowBytes;
      for (int c = 0; c < ch; ++c) {
        uint32_t sum = 0;
        for (int x = -radius; x <= radius; ++x) sum += src[std::clamp(x, 0, w - 1) * ch + c];
        for (int x = 0; x < w; ++x) {
          dst[x * ch + c] = avg(sum);
          sum += src[std::min(x + radius + 1, w - 1) * ch + c];
          sum -= src[std::max(x - radius, 0) * ch + c];
        }
      }
    }
    // Vertical: tmp -> px, running column sums so the rows are read in order.
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = -radius; y <= radius; ++y) {
      const uint8_t* row = tmp.data() + static_cast<size_t>(std::clamp(y, 0, h - 1)) * rowBytes;
      for (int i = 0; i < rowBytes; ++i) sums[i] += row[i];
    }
    for (int y = 0; y < h; ++y) {
      uint8_t* dst = px + static_cast<size_t>(y) * stride;
      const uint8_t* add = tmp.data() + static_cast<size_t>(std::min(y + radius + 1, h - 1)) * rowBytes;
      const uint8_t* sub = tmp.data() + static_cast<size_t>(std::max(y - radius, 0)) * rowBytes;
      for (int i = 0; i < rowBytes; ++i) {
        dst[i] = avg(sums[i]);
        sums[i] += add[i];
        sums[i] -= sub[i];
      }
    }
  }
}

}  // namespace quelvo
