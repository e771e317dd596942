#pragma once
// The ring fit: after each frame the home measures where its keyed elements ended up, and one fit
// step changes at most one group of the layout fields (the ring's room, compact mode, the top
// air's trim, the block's cap, the fold spacer, the handle-only modes) and says whether to ask
// again. Thresholds of 0.5 px for positions, 1 px for sizes keep it from oscillating. Pure.
#include <optional>
#include <vector>

#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

// A laid-out box's vertical extent on screen.
struct VBox {
  double top = 0, height = 0;
  double bottom() const { return top + height; }
};

// The nine landmarks the location sheet's stops depend on (screen y).
struct SheetLandmarks {
  std::optional<double> pillTop, pillBottom, statusRowBottom, sheetBottom, ringSlotBottom,
      ringSlotTop, belowRingTop, belowRingBottom, cardsTop;
  bool operator==(const SheetLandmarks&) const = default;
};

struct RingFitState {
  SheetLandmarks landmarks;
  double topStripBottom = 0;
  std::optional<double> sheetFloorPx;
  double inviteBannerRoom = 0, inviteBannerGap = 12;
  bool connectLabelShown = true;
  double connectLabelHeight = 0;
  bool foldClear = false, foldCompactTried = false;
  double foldSpacer = 0;
  bool compact = false, compactTight = false;
  double airTrim = 0, lastRingTop = -1;
  int ringSettleFrames = 0;
  std::optional<double> blockCap, ringRoom;
  bool handleOnlyForced = false, cardHandleMode = false;

  // 120, 80 compact, 64 tight.
  double ringMinimum() const;
  bool operator==(const RingFitState&) const = default;
};

// What the fit reads from the home view besides the keyed rectangles.
struct RingFitInputs {
  double sheetCollapsedPx = 0;
  double ringNaturalSize = 0;
  double airMin = 24, airFloor = 24;
  bool homeCardShown = false;
  bool tv = false;
  double screenHeight = 0;
  std::optional<VBox> fold;  // the horizontal fold
};

// The inputs with the keyed rectangles measured after a frame.
struct RingFitMeasurements : RingFitInputs {
  bool mounted = true;
  // Each none unless attached and laid out with a size.
  std::optional<VBox> ringSlot, naturalBlock, sheetBox, protocolRow, statusRow, cardSlot;
  std::vector<std::optional<VBox>> underRingCards;
  std::optional<VBox> inviteStrip, updateBanner, inviteBanner, connectLabel;
};

struct FitStepResult {
  RingFitState state;
  bool rebuild = false;  // a field the build reads changed
  bool again = false;    // ask for another fit after the next frame
  // Card-handle mode was entered: after the frame, re-seat the sheet from the remembered stop.
  bool cardHandleEntered = false;
};

// The landmarks measured now, when one differs from the stored ones in presence or by 0.5 or more.
std::optional<SheetLandmarks> measureSheetStops(const RingFitMeasurements& m,
                                                const SheetLandmarks& stored);
FitStepResult fitStep(const RingFitMeasurements& m, const RingFitState& s);

// The fixed air and clearance rules of the home build.
double capsuleClearance(VpnStatusDesign design, double topInset);
double gearClearance(VpnStatusDesign design, bool tv, double topInset);
// How far the company strip starts down the column so that the gear status's pill stays clear of
// its texts.
double gearStripInset(VpnStatusDesign design, bool tv, double topInset);
double airFloor(VpnStatusDesign design, bool tv, double topInset);
double airMin(VpnStatusDesign design, bool shortRingScreen);
bool shortRingScreen(double screenHeight, bool hasFold);
std::optional<double> initialBlockCap(double screenHeight, double airMinimum,
                                      bool inviteStripShown);

}  // namespace quelvo
