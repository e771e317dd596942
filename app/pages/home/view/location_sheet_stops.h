#pragma once
// The location sheet's stops: a pure function of the area, the reported heights and the measured
// landmarks (each none while unmeasured).
#include <optional>

namespace quelvo {

struct SheetStopsInput {
  double width = 0, height = 0;  // the sheet area
  std::optional<double> foldFraction;
  double bottomInset = 0, tvInset = 0;
  bool tv = false;
  bool handleOnly = false;
  bool gearDesign = false;
  double topSafeInset = 0;
  double screenHeight = 0;
  double collapsedBottomAir = 24;      // _collapsedBottomAir of the insets
  std::optional<double> headerHeight;  // reported, none until then
  std::optional<double> listHeight;    // committed
  // Landmarks (screen y).
  std::optional<double> sheetBottom, statusRowBottom, topStripBottom;
  std::optional<double> ringSlotTop, ringSlotBottom;
  std::optional<double> belowRingTop, belowRingBottom, pillTop, pillBottom, cardsTop;
};

struct SheetStops {
  double island = 0;
  double collapsedPx = 0;
  double minStop = 0, maxStop = 1;
  std::optional<double> midStop;  // three stops only
  bool operator==(const SheetStops&) const = default;
};

// With no area height (a hidden window's first layout) answers the previous stops.
SheetStops computeSheetStops(const SheetStopsInput& in, const std::optional<SheetStops>& previous);

// The fold fraction the location sheet takes: only in (0.2, 0.7].
std::optional<double> usableFoldFraction(std::optional<double> fraction);

// The air under the collapsed header, less the bottom insets: a short screen gives it up to a home
// card or the company-invitation strip.
double collapsedBottomAir(double insets, bool shortScreen, bool cardOrStrip);

// The location sheet collapses to its handle: always under a home card in TV mode, for a fold the
// ring does not clear, and while a home card took the header's room.
bool sheetHandleOnly(bool tv, bool cardShown, bool handleOnlyForced, bool cardHandleMode);

// The header report rule: a change above 1 px (none counts as -1) is committed.
bool headerHeightChanged(std::optional<double> stored, double reported);

}  // namespace quelvo
