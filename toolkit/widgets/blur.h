#pragma once
// The toolkit's Gaussian blur: three box passes over 8-bit channels (A8 masks for shadows,
// premultiplied ARGB for backdrops). Edges clamp: pixels beyond the border repeat the border.
#include <cstdint>

namespace quelvo {

// The box radius whose three passes give about a Gaussian of sigma (in pixels).
int boxRadiusForSigma(double sigma);

// Blurs w x h pixels of `channels` interleaved bytes each (rows stride bytes apart) in place.
void boxBlur(uint8_t* pixels, int w, int h, int stride, int channels, int radius);

// Shrinks src (w x h pixels of 4 bytes) by factor, a power of two, halving it in turn (2 x 2 block
// averages) into dst, whose size is w and h divided by factor, rounded up.
void downsample(const uint8_t* src, int w, int h, int srcStride, int factor, uint8_t* dst,
                int dstStride);

}  // namespace quelvo
