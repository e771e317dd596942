#pragma once
// The coverage of a thin ring (the halo's circles) computed pixel by pixel near its edges only.
// cairo's scan converter steps every sub-row of the ring's whole box for each circle, which costs
// several times more than the few thousand pixels a thin ring touches.
#include <cstdint>

namespace quelvo {

// Below this inner radius (px) a pixel's edge is too curved to be taken as straight.
inline constexpr double kRingCoverageMinInner = 4;

// Writes into mask (one byte a pixel, stride bytes a row, width x height, cleared beforehand) the
// share of each pixel between the circles of radii inner < outer about centre (cx, cy), in the
// mask's pixels. Pixels the ring misses are left as they are.
void ringCoverage(uint8_t* mask, int stride, int width, int height, double cx, double cy,
                  double inner, double outer);

}  // namespace quelvo
