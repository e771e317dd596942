/*
 * Turns measured heights and screen landmarks into the fractions of the area at which the VPN
 * sheet rests: a bottom, a top and sometimes a middle stop. The bottom is settled first and is the
 * floor for the others; the top then follows the list's height up to a cap, and the middle is kept
 * only if it stands clear of both. The small helpers prepare inputs for this calculation or filter
 * them. Nothing is stored here, so the caller passes the previous stops back in.
 */
#include "pages/home/view/location_sheet_stops.h"

#include <algorithm>
#include <cmath>

namespace quelvo {

namespace {
// Stands in for the header until its height has been measured.
constexpr double kFallbackHeader = 150;
}

std::optional<double> usableFoldFraction(std::optional<double> fraction) {
  // 0.2 itself is refused and 0.7 accepted, so a fold never lifts the bottom stop above its own
  // limit of 0.7.
  if (fraction && *fraction > 0.2 && *fraction <= 0.7) return fraction;
  return std::nullopt;
}

double collapsedBottomAir(double insets, bool shortScreen, bool cardOrStrip) {
  // Insets count towards the air, but at least 4 remains: insets of 10 leave 14 of 24, insets of
  // 34 leave 4.
  return std::max((shortScreen && cardOrStrip ? 8.0 : 24.0) - insets, 4.0);
}

bool sheetHandleOnly(bool tv, bool cardShown, bool handleOnlyForced, bool cardHandleMode) {
  return (tv && cardShown) || handleOnlyForced || (cardHandleMode && cardShown);
}

bool headerHeightChanged(std::optional<double> stored, double reported) {
  return std::abs(reported - stored.value_or(-1)) > 1;
}

SheetStops computeSheetStops(const SheetStopsInput& in, const std::optional<SheetStops>& previous) {
  const double H = in.height;
  // Without a usable height, NaN included, the last stops stand and nothing is divided by zero.
  if (!(H > 0)) return previous.value_or(SheetStops{});
  SheetStops out;
  const double island = in.width * 0.4 * 96 / 1024;
  out.island = island;
  const double insets = in.bottomInset + in.tvInset;
  const double collapsed = in.handleOnly ? island + 10 + 4 + insets
                                         : in.headerHeight.value_or(kFallbackHeader) + island +
                                               in.collapsedBottomAir + insets;
  // At width 400 the island is 15; a header of 150, air of 24 and no insets make 189, or 0.25 of
  // an area 756 high.
  double bottom = std::clamp(collapsed / H, 0.0, 0.7);
  const auto fold = usableFoldFraction(in.foldFraction);
  if (fold) bottom = std::max(bottom, *fold);

  const double screenBottom = in.sheetBottom.value_or(in.screenHeight > 0 ? in.screenHeight : H);
  // Landmarks are in screen coordinates; this offset brings them into the area.
  const double areaTop = screenBottom - H;
  double topLimit = in.statusRowBottom.value_or(in.topSafeInset + 56 + (in.gearDesign ? 44 : 0));
  if (in.topStripBottom && *in.topStripBottom > 0) {
    topLimit = std::max(topLimit, *in.topStripBottom + 4);
  }
  if (in.tv && in.ringSlotBottom) topLimit = std::max(topLimit, *in.ringSlotBottom + 2);
  const double limitInArea = std::clamp(topLimit - areaTop, 0.0, H);
  const double cap = (H - limitInArea) / H;
  const double fit = in.listHeight ? (*in.listHeight + island + insets + 2.7) / H : cap;

  const auto blockTop = in.belowRingTop ? in.belowRingTop : in.pillTop;
  const auto blockBottom = in.belowRingBottom ? in.belowRingBottom : in.pillBottom;
  const auto ringBottom = in.ringSlotBottom;
  std::optional<double> middleTop;
  bool tvNoMiddle = false;
  if (!in.tv) {
    // The first open stop leaves the controls of the block under the ring uncovered (the
    // protocol pill, the check link): the sheet's top stands just under them, over the home
    // card's place (the card gives way while the sheet covers it).
    const auto anchor = in.cardsTop ? in.cardsTop : blockBottom;
    if (anchor && *anchor + 4 > areaTop + limitInArea) middleTop = *anchor + 4;
  } else if (blockTop && *blockTop > areaTop + limitInArea) {
    const double candidate = *blockTop - 10 - island;
    if (!ringBottom || candidate >= *ringBottom + 2) {
      middleTop = candidate;
    } else {
      const auto anchor = in.cardsTop ? in.cardsTop : blockBottom;
      if (anchor && *ringBottom + 2 <= *anchor + 4) middleTop = *anchor + 4;
    }
    tvNoMiddle = in.tv && !middleTop;
  }
  double middle = middleTop ? (screenBottom - *middleTop) / H : 0.4;

  double top = std::clamp(std::min(cap, fit), bottom, 1.0);
  if (top < cap) {
    const double edge = screenBottom - top * H;
    double target = top;
    // A top edge that would cut through the ring goes up to the cap instead.
    if (in.ringSlotTop && ringBottom && edge > *in.ringSlotTop - 2 && edge < *ringBottom + 2) {
      target = cap;
    } else if (blockTop && blockBottom && edge > *blockTop - island - 0.5 &&
               edge < *blockBottom + 4) {
      target = middleTop && *middleTop < *blockTop ? std::max(middle, top) : cap;
    }
    top = std::clamp(target, bottom, 1.0);
  }
  // Staying 0.11 under the top clears the 0.1 gap a middle stop needs below.
  if (in.tv && !middleTop && !tvNoMiddle) middle = std::min(middle, top - 0.11);
  middle = std::clamp(std::min(middle, top), bottom, 1.0);

  // Outside TV mode a middle stop needs the block measured (a guess could cover it).
  const bool three = !fold && !tvNoMiddle && (in.tv || middleTop) && middle > bottom + 0.02 &&
                     in.listHeight.has_value() && top - middle > 0.1;
  out.collapsedPx = bottom * H;
  out.minStop = bottom;
  out.maxStop = top;
  if (three) out.midStop = middle;
  return out;
}

}  // namespace quelvo
