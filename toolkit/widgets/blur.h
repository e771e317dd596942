#pragma once
// The toolkit's Gaussian blur: three box passes over 8-bit channels (A8 masks for shadows,
// premultiplied ARGB for backdrops). Edges clamp: pixels beyond the border repeat the border.
#include <cstdint>

namespace quelvo {

// The box radius whose three passes give about a Gaussian of sigma (in pixels).
int boxRadiusForSigma(double sigma);

// Blurs w x h pixels of `channels` interleaved bytes each (rows stride bytes apart) in place.
void boxBlur(uint8_t* pixels, int w, int h, int stride, int channels, int radius);

}  // namespace quelvo
