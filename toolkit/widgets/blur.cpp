/*
 * Blurs pixel buffers with repeated box averages and shrinks them by repeated halving. A box pass
 * runs along the rows from px into a packed scratch copy, then down the columns back into px, so
 * the result ends up in place. Running sums spare a loop over the window for each pixel: a step
 * adds the entering sample and drops the leaving one.
 */
#include "widgets/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quelvo {
namespace {

// Three box passes with a window of 2 radius + 1 pixels; CH channels a pixel.
template <int CH>
void boxPasses(uint8_t* px, int w, int h, int stride, int radius) {
  const uint32_t window = 2 * radius + 1;
  const uint32_t mul = (65536 + window / 2) / window;  // sum * mul >> 16 is the average
  const int rowBytes = w * CH;
  std::vector<uint8_t> tmp(static_cast<size_t>(rowBytes) * h);
  std::vector<uint8_t> padded(static_cast<size_t>(w + 2 * radius + 1) * CH);
  std::vector<uint32_t> sums(rowBytes);
  for (int pass = 0; pass < 3; ++pass) {
    // Horizontal: px -> tmp, each row padded with its edge pixels so the loop needs no clamps.
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = px + static_cast<size_t>(y) * stride;
      uint8_t* dst = tmp.data() + static_cast<size_t>(y) * rowBytes;
      for (int i = 0; i < radius; ++i) std::memcpy(&padded[i * CH], src, CH);
      std::memcpy(&padded[radius * CH], src, rowBytes);
      // The right edge needs radius + 1 copies, since the sum slides once more after the last
      // pixel is written.
      for (int i = 0; i <= radius; ++i)
        std::memcpy(&padded[(radius + w + i) * CH], src + (w - 1) * CH, CH);
      uint32_t sum[CH] = {};
      for (uint32_t k = 0; k < window; ++k)
        for (int c = 0; c < CH; ++c) sum[c] += padded[k * CH + c];
      const uint8_t* add = &padded[window * CH];
      const uint8_t* sub = padded.data();
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < CH; ++c) {
          // Written before the sum slides, so it spans x - radius to x + radius. Adding 32768
          // rounds to nearest: at radius 1, mul is 21845 and a sum of 62 gives 1387158 >> 16 = 21.
          dst[x * CH + c] = static_cast<uint8_t>((sum[c] * mul + 32768) >> 16);
          sum[c] += add[x * CH + c];
          sum[c] -= sub[x * CH + c];
        }
      }
    }
    // Vertical: tmp -> px, running column sums so the rows are read in order.
    std::fill(sums.begin(), sums.end(), 0);
    // The first window is centred on row 0; with radius 2 and h of 1, row 0 is added five times.
    for (int y = -radius; y <= radius; ++y) {
      const uint8_t* row = tmp.data() + static_cast<size_t>(std::clamp(y, 0, h - 1)) * rowBytes;
      for (int i = 0; i < rowBytes; ++i) sums[i] += row[i];
    }
    for (int y = 0; y < h; ++y) {
      uint8_t* dst = px + static_cast<size_t>(y) * stride;
      const uint8_t* add =
          tmp.data() + static_cast<size_t>(std::min(y + radius + 1, h - 1)) * rowBytes;
      const uint8_t* sub = tmp.data() + static_cast<size_t>(std::max(y - radius, 0)) * rowBytes;
      uint32_t* s = sums.data();
      for (int i = 0; i < rowBytes; ++i) {
        dst[i] = static_cast<uint8_t>((s[i] * mul + 32768) >> 16);
        s[i] += add[i];
        s[i] -= sub[i];
      }
    }
  }
}

// One halving: 2 x 2 blocks of 4-byte pixels; an odd last row or column repeats itself.
void halve(const uint8_t* src, int w, int h, int srcStride, uint8_t* dst, int dstStride) {
  // Sizes round up: w of 5 gives dw 3, two full blocks and one made from column 4 alone.
  int dw = (w + 1) / 2, dh = (h + 1) / 2;
  for (int dy = 0; dy < dh; ++dy) {
    const uint8_t* r0 = src + static_cast<size_t>(2 * dy) * srcStride;
    const uint8_t* r1 = src + static_cast<size_t>(std::min(2 * dy + 1, h - 1)) * srcStride;
    uint8_t* out = dst + static_cast<size_t>(dy) * dstStride;
    int full = w / 2;
    for (int dx = 0; dx < full; ++dx)
      for (int c = 0; c < 4; ++c)
        out[dx * 4 + c] = static_cast<uint8_t>(
            (r0[dx * 8 + c] + r0[dx * 8 + 4 + c] + r1[dx * 8 + c] + r1[dx * 8 + 4 + c] + 2) >> 2);
    if (full < dw)
      for (int c = 0; c < 4; ++c)
        out[full * 4 + c] = static_cast<uint8_t>((r0[full * 8 + c] + r1[full * 8 + c] + 1) >> 1);
  }
}

}  // namespace

// Zero makes boxBlur leave the pixels alone; a small positive sigma still gets radius 1.
int boxRadiusForSigma(double sigma) {
  if (sigma <= 0) return 0;
  return std::max(1, static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma / 3.0 + 1) - 0.5)));
}

void boxBlur(uint8_t* px, int w, int h, int stride, int ch, int radius) {
  // The passes read pixel w - 1 and row h - 1, so empty sizes must stop here.
  if (radius < 1 || w <= 0 || h <= 0) return;
  if (ch == 4)
    boxPasses<4>(px, w, h, stride, radius);
  else if (ch == 1)
    boxPasses<1>(px, w, h, stride, radius);
}

void downsample(const uint8_t* src, int w, int h, int srcStride, int factor, uint8_t* dst,
                int dstStride) {
  if (factor <= 1) {
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * dstStride,
                  src + static_cast<size_t>(y) * srcStride, w * 4);
    return;
  }
  // Halvings in turn; the steps between go through a scratch buffer.
  std::vector<uint8_t> scratch;
  const uint8_t* from = src;
  int fw = w, fh = h, fstride = srcStride;
  for (int f = factor; f > 1; f /= 2) {
    int nw = (fw + 1) / 2, nh = (fh + 1) / 2;
    // Only this last step writes dst, so factor must be a power of two for f to reach 2.
    if (f == 2) {
      halve(from, fw, fh, fstride, dst, dstStride);
      return;
    }
    std::vector<uint8_t> next(static_cast<size_t>(nw) * nh * 4);
    halve(from, fw, fh, fstride, next.data(), nw * 4);
    // The old scratch may be what from points at, so it is replaced only after halve has read it.
    scratch = std::move(next);
    from = scratch.data(), fw = nw, fh = nh, fstride = nw * 4;
  }
}

}  // namespace quelvo
