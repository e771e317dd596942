#pragma once
// The measures of a shared service's load bar and hourly chart, apart from their drawing so that
// the zone bands, the fill and the peak marker follow the report's thresholds exactly.
#include <array>
#include <cstdint>
#include <optional>

#include "models/share_load.h"
#include "widgets/canvas.h"

namespace quelvo {

inline constexpr uint32_t kShareLoadGreen = 0xFF6FD39B;
inline constexpr uint32_t kShareLoadYellow = 0xFFF2C94C;
inline constexpr uint32_t kShareLoadRed = 0xFFF06B6B;
inline constexpr uint32_t kShareLoadMuted = 0xFF789BDD;
inline constexpr uint32_t kShareLoadChartEmpty = 0xFF13233F;
inline constexpr double kShareLoadChartHeight = 54.0;

uint32_t shareLoadZoneColor(ShareLoad::Zone zone);

// The green, yellow and red shares of a width, by yellowPct, redPct - yellowPct and 100 - redPct.
// Thresholds outside 0 < yellow < red < 100 give empty bands, never negative ones; the three
// always add up to the width.
std::array<double, 3> shareLoadBandWidths(const ShareLoad& load, double width);

// nowPct of the width, at least the thickness and at most the width.
double shareLoadFillWidth(const ShareLoad& load, double width, double thickness);

// The left edge of the 2-wide peak marker, only while the load is below its 24-hour peak.
std::optional<double> shareLoadPeakMarkerX(const ShareLoad& load, double width);

// The bar in a box of the given width: the rounded three-zone track, the fill and the peak marker.
void paintShareLoadBar(Canvas& canvas, double width, const ShareLoad& load, double thickness);

// One hourly bar: below 0 a 2-high dark bar; else min(max(v, 3), 100) % of the chart's height.
double shareLoadHourlyBarHeight(int64_t value);

}  // namespace quelvo
