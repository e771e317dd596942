/*
 * Turns load percentages into widths, heights and colours and paints the bar from them in layers:
 * faint zone bands, the solid fill for the current load, then the peak marker. Percentages are
 * clamped before use, so out-of-range input cannot draw outside the bar.
 */
#include "widgets/share_load/share_load_bar.h"

#include <algorithm>

namespace quelvo {

uint32_t shareLoadZoneColor(ShareLoad::Zone zone) {
  switch (zone) {
    case ShareLoad::Zone::green:
      return kShareLoadGreen;
    case ShareLoad::Zone::yellow:
      return kShareLoadYellow;
    case ShareLoad::Zone::red:
      return kShareLoadRed;
  }
  return kShareLoadGreen;
}

std::array<double, 3> shareLoadBandWidths(const ShareLoad& load, double width) {
  const int64_t yellow = std::clamp<int64_t>(load.yellowPct, 0, 100);
  // Red is clamped from yellow upwards, so a red limit below the yellow one gives an empty middle
  // band, not a negative width. Limits 60 and 85 on a width of 200 give 120, 50 and 30.
  const int64_t red = std::clamp<int64_t>(load.redPct, yellow, 100);
  const double span = std::max(width, 0.0);
  const double green = span * static_cast<double>(yellow) / 100.0;
  const double middle = span * static_cast<double>(red - yellow) / 100.0;
  return {green, middle, std::max(span - green - middle, 0.0)};
}

double shareLoadFillWidth(const ShareLoad& load, double width, double thickness) {
  const double now = static_cast<double>(std::clamp<int64_t>(load.nowPct, 0, 100));
  // The fill is at least as wide as it is thick, so 0 % still shows a round dot; the outer min
  // lets a narrower bar win.
  return std::min(std::max(width * now / 100.0, thickness), width);
}

std::optional<double> shareLoadPeakMarkerX(const ShareLoad& load, double width) {
  const int64_t now = std::clamp<int64_t>(load.nowPct, 0, 100);
  const int64_t peak = std::clamp<int64_t>(load.peak24hPct, 0, 100);
  if (now >= peak) return std::nullopt;
  // Subtracting 1 centres the 2-wide marker on the peak: 80 % of 200 starts at 159. At 100 % the
  // clamp moves 199 back to 198.
  const double x = width * static_cast<double>(peak) / 100.0 - 1.0;
  return std::clamp(x, 0.0, std::max(width - 2.0, 0.0));
}

void paintShareLoadBar(Canvas& canvas, double width, const ShareLoad& load, double thickness) {
  const BorderRadius corners = BorderRadius::circular(thickness);
  const auto bands = shareLoadBandWidths(load, width);
  const ShareLoad::Zone zones[3] = {ShareLoad::Zone::green, ShareLoad::Zone::yellow,
                                    ShareLoad::Zone::red};
  // The three bands share one rounded outline: the track is clipped, not each band.
  canvas.save();
  canvas.clipPath(Path().addRoundedRect({0, 4, width, thickness}, corners));
  double x = 0;
  for (int i = 0; i < 3; ++i) {
    if (bands[i] > 0) {
      canvas.drawRect({x, 4, bands[i], thickness},
                      {.color = Color::argb(shareLoadZoneColor(zones[i])).withOpacity(0.2)});
    }
    x += bands[i];
  }
  // The clip has to end before the marker, which reaches 4 beyond the track above and below.
  canvas.restore();
  canvas.drawRoundedRect({0, 4, shareLoadFillWidth(load, width, thickness), thickness}, corners,
                         {.color = Color::argb(shareLoadZoneColor(load.zone()))});
  if (const auto peak = shareLoadPeakMarkerX(load, width)) {
    canvas.drawRoundedRect(
        {*peak, 0, 2, thickness + 8}, BorderRadius::circular(1),
        {.color = Color::argb(shareLoadZoneColor(load.zoneOf(load.peak24hPct)))});
  }
}

double shareLoadHourlyBarHeight(int64_t value) {
  // A negative value gets a fixed stub of 2, while 0 to 2 are drawn as 3 %.
  if (value < 0) return 2.0;
  return static_cast<double>(std::clamp<int64_t>(value, 3, 100)) / 100.0 * kShareLoadChartHeight;
}

}  // namespace quelvo
