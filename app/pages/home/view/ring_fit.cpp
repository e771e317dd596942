/*
 * Moves the ring's layout toward a steady state through small corrections, one call per measured
 * frame. fitStep reads the measurements and the old state, writes to a copy, and returns early
 * after a correction that would make the remaining measurements stale. The returned state must be
 * passed to the next call, because the hysteresis, the settle countdown and the one-time fold
 * attempt live in it. The functions at the end are fixed rules for the top air and the first block
 * cap, independent of that state.
 */
#include "pages/home/view/ring_fit.h"

#include <algorithm>
#include <cmath>

namespace quelvo {

namespace {
constexpr double kPosition = 0.5, kSize = 1;
// The gap between 120 and 220 stops flicker: at 150 px of room the ring stays in whichever mode it
// has. Tight mode starts half a pixel below the compact minimum of 80, so rounding does not
// trigger it.
constexpr double kCompactEnter = 120, kCompactLeave = 220, kTightEnter = 79.5;

bool isGearRingFit(VpnStatusDesign d) {
  return d == VpnStatusDesign::gearA || d == VpnStatusDesign::gearB || d == VpnStatusDesign::gearC;
}
// Appearing or disappearing counts as a move; two absent values do not.
bool moved(const std::optional<double>& a, const std::optional<double>& b, double by) {
  if (a.has_value() != b.has_value()) return true;
  return a && std::abs(*a - *b) >= by;
}
bool shown(const std::optional<VBox>& b) { return b && b->height > 0; }
}  // namespace

double RingFitState::ringMinimum() const { return compactTight ? 64 : compact ? 80 : 120; }

std::optional<SheetLandmarks> measureSheetStops(const RingFitMeasurements& m,
                                                const SheetLandmarks& stored) {
  SheetLandmarks now;
  if (m.protocolRow) {
    now.pillTop = m.protocolRow->top;
    now.pillBottom = m.protocolRow->bottom();
  }
  if (m.statusRow) now.statusRowBottom = m.statusRow->bottom();
  if (m.sheetBox) now.sheetBottom = m.sheetBox->bottom();
  if (m.ringSlot) {
    now.ringSlotBottom = m.ringSlot->bottom();
    now.ringSlotTop = m.ringSlot->top;
  }
  // A card slot under 1 px high counts as empty, and the cards' top falls back to the end of the
  // natural block.
  if (m.cardSlot && m.cardSlot->height >= 1) {
    now.cardsTop = m.cardSlot->top;
  } else if (m.naturalBlock) {
    now.cardsTop = m.naturalBlock->bottom();
  }
  std::optional<double> top = now.pillTop, bottom = now.pillBottom;
  // Grows the band under the ring. The natural block can only extend its bottom, and cards set its
  // top only without a protocol row. A pill at 400 to 448, a block ending at 520 and a card at 530
  // to 600 give 400 to 600; without the pill, 530 to 600.
  auto band = [&](const std::optional<VBox>& box, bool natural) {
    if (!box || box->height < 1) return;
    bottom = bottom ? std::max(*bottom, box->bottom()) : box->bottom();
    if (!m.protocolRow && !natural) top = top ? std::min(*top, box->top) : box->top;
  };
  band(m.naturalBlock, true);
  for (const auto& card : m.underRingCards) band(card, false);
  now.belowRingTop = top;
  now.belowRingBottom = bottom;
  const std::optional<double> SheetLandmarks::*order[] = {
      &SheetLandmarks::pillTop,         &SheetLandmarks::pillBottom,
      &SheetLandmarks::statusRowBottom, &SheetLandmarks::sheetBottom,
      &SheetLandmarks::ringSlotBottom,  &SheetLandmarks::ringSlotTop,
      &SheetLandmarks::belowRingTop,    &SheetLandmarks::belowRingBottom,
      &SheetLandmarks::cardsTop};
  // One moved landmark replaces the whole set. Smaller drifts are not stored, so they add up
  // against the old values until they reach the threshold.
  for (auto field : order) {
    if (moved(now.*field, stored.*field, kPosition)) return now;
  }
  return std::nullopt;
}

FitStepResult fitStep(const RingFitMeasurements& m, const RingFitState& s) {
  FitStepResult r{.state = s};
  RingFitState& n = r.state;
  // Returns a copy of the result, so every field, rebuild included, has to be set before this is
  // called.
  auto again = [&r] {
    r.again = true;
    return r;
  };
  // 1. Nothing to measure yet: the next build asks again.
  if (!m.mounted || !m.ringSlot || !m.naturalBlock || !m.sheetBox) return r;
  // 2. Landmarks.
  if (auto landmarks = measureSheetStops(m, s.landmarks)) {
    n.landmarks = *landmarks;
    r.rebuild = true;
  }
  // 3. Card-handle mode lasts while a card and the update banner show.
  if (s.cardHandleMode && (!m.homeCardShown || !m.updateBanner)) {
    n.cardHandleMode = false;
    r.rebuild = true;
    return again();
  }
  // 4. The company-invitation strip.
  const double stripBottom = shown(m.inviteStrip) ? m.inviteStrip->bottom() : 0;
  if (std::abs(stripBottom - s.topStripBottom) >= kPosition) {
    n.topStripBottom = stripBottom;
    r.rebuild = true;
    return again();
  }
  // 5. The collapsed sheet for the bottom-anchored banners.
  const double ringTop = m.ringSlot->top;
  const double collapsed = m.sheetCollapsedPx;
  if (std::abs(s.sheetFloorPx.value_or(-1) - collapsed) > kSize) {
    n.sheetFloorPx = collapsed;
    r.rebuild = true;
  }
  // 6. The lowest usable y.
  double avail = m.sheetBox->bottom() - collapsed;
  if (m.updateBanner) avail = std::min(avail, m.updateBanner->top);
  const bool inviteShown = shown(m.inviteBanner);
  if (inviteShown) avail = std::min(avail, m.inviteBanner->top);
  // 7. Banner gaps.
  const double inviteRoom = inviteShown ? m.inviteBanner->height + 4 : 0;
  const double inviteGap = inviteShown && m.updateBanner && m.screenHeight < 700 ? 8 : 12;
  if (std::abs(inviteRoom - s.inviteBannerRoom) >= kSize || inviteGap != s.inviteBannerGap) {
    n.inviteBannerRoom = inviteRoom;
    n.inviteBannerGap = inviteGap;
    r.rebuild = true;
    return again();
  }
  // 8. The connect label's height (read by the next steps, not by the build).
  double labelH = 0;
  if (s.connectLabelShown && m.connectLabel) {
    // The height is kept in the state after the label is hidden, so that step 14 can tell whether
    // it would fit again. labelH stays 0 for a hidden label, which the natural block no longer
    // contains.
    n.connectLabelHeight = m.connectLabel->height;
    labelH = m.connectLabel->height;
  }
  // 9. A horizontal fold.
  const double naturalH = m.naturalBlock->height;
  const double ringMin = s.ringMinimum();
  bool foldClear = false;
  if (!m.fold) {
    n.foldCompactTried = false;
  } else {
    const double foldRoom = m.fold->top - ringTop - (naturalH - labelH) - 8;
    // Compact mode is tried once per fold; the flag is cleared only when the fold is gone. Without
    // it, leaving compact mode could trigger the same attempt again.
    if (foldRoom < kCompactEnter && !s.compact && !s.foldCompactTried) {
      n.foldCompactTried = true;
      n.compact = true;
      r.rebuild = true;
      return again();
    }
    foldClear = foldRoom >= ringMin;
    if (foldClear) avail = std::min(avail, m.fold->top);
  }
  if (foldClear != s.foldClear) {
    n.foldClear = foldClear;
    r.rebuild = true;
  }
  // 10. The ring's room.
  const double gap = s.compact ? 4 : 8;
  // The label is taken out of the block's height here because step 14 charges for it separately.
  const double w = avail - ringTop - (naturalH - labelH) - gap;
  if (!std::isfinite(w)) return r;
  // 11. Compact mode, with hysteresis.
  if (!s.compact && w < kCompactEnter) {
    n.compact = true;
    r.rebuild = true;
    return again();
  }
  // After a fold has forced compact mode, roominess alone does not end it: the ring must also
  // clear the fold. Tight mode ends together with compact mode.
  if (s.compact && w >= kCompactLeave && (!m.fold || foldClear || !s.foldCompactTried)) {
    n.compact = false;
    n.compactTight = false;
    r.rebuild = true;
    return again();
  }
  if (m.tv && s.compact && !s.compactTight && w < kTightEnter) {
    n.compactTight = true;
    r.rebuild = true;
    return again();
  }
  // 12. Let the ring settle after an air change while the invite banner shows.
  if (inviteShown) {
    // A changed trim sets this to 2, so two frames pass before the ring's top is compared, and it
    // must then hold still for the fit to go on.
    if (s.ringSettleFrames >= 1) {
      n.ringSettleFrames = s.ringSettleFrames - 1;
      n.lastRingTop = ringTop;
      return again();
    }
    if (std::abs(ringTop - s.lastRingTop) >= kPosition) {
      n.lastRingTop = ringTop;
      return again();
    }
  }
  n.lastRingTop = ringTop;
  // 13. The top air gives up room for the ring.
  const double allowance = inviteShown ? std::max(m.airMin - m.airFloor, 0.0) : 0;
  // The current trim is part of the sum, which makes the result stable. With an allowance of 40, a
  // natural size of 200 and 180 of room, the trim goes from 0 to 20; once the ring has moved up by
  // 20 the room is 200 and the trim stays 20.
  const double trim =
      allowance == 0 ? 0 : std::clamp(s.airTrim + m.ringNaturalSize - w, 0.0, allowance);
  if (std::abs(trim - s.airTrim) >= kSize) {
    n.ringSettleFrames = 2;
    n.airTrim = trim;
    r.rebuild = true;
    return again();
  }
  const double blockTop = m.naturalBlock->top;
  auto capDiffers = [](const std::optional<double>& a, const std::optional<double>& b) {
    return moved(a, b, kSize);
  };
  // 14. No fold, or the ring clears it.
  if (!m.fold || foldClear) {
    if (s.foldSpacer != 0 || s.handleOnlyForced) {
      n.foldSpacer = 0;
      n.handleOnlyForced = false;
      r.rebuild = true;
      return again();
    }
    const bool tight = w < ringMin - kPosition;
    // Outside TV mode, a card and the update banner together make the sheet give way before the
    // block is capped.
    if (tight && s.compact && m.homeCardShown && m.updateBanner && !m.tv && !s.cardHandleMode) {
      n.cardHandleMode = true;
      r.rebuild = true;
      r.cardHandleEntered = true;
      return r;
    }
    std::optional<double> cap;
    if (tight) cap = std::max(64.0, avail - gap - blockTop);
    if (capDiffers(cap, s.blockCap)) {
      n.blockCap = cap;
      r.rebuild = true;
      return again();
    }
    // With a label of 40, 170 px of room keeps it and leaves the ring 130; 150 px would leave 110,
    // so the label goes and the ring gets all 150.
    const bool keepLabel = w - n.connectLabelHeight >= kCompactEnter;
    const double room = keepLabel ? w - n.connectLabelHeight : w;
    if (keepLabel == s.connectLabelShown && s.ringRoom && std::abs(*s.ringRoom - room) < kSize) {
      return r;  // settled
    }
    n.ringRoom = room;
    n.connectLabelShown = keepLabel;
    r.rebuild = true;
    return r;
  }
  // 15. A fold the ring does not clear: push the block below it.
  const double aboveFold = m.fold->top - 4 - ringTop;
  const double ringSize = std::max(ringMin, std::min(m.ringNaturalSize, aboveFold));
  // For a ring top of 150, a fold from 300 to 320 and a natural size of 200, the ring gets 146 and
  // ends at 296, so a spacer of 28 starts the block at 324, 4 px below the fold.
  const double spacer = std::max(0.0, m.fold->bottom() + 4 - (ringTop + ringSize));
  if (std::abs(spacer - s.foldSpacer) >= kSize) {
    n.foldSpacer = spacer;
    r.rebuild = true;
    return again();
  }
  const double room = avail - gap - blockTop;
  std::optional<double> cap;
  if (naturalH > room + kPosition) cap = std::max(64.0, room);
  // With a home card shown, the sheet's handle-only mode is requested first; the cap is stored
  // only if the block still does not fit on a later step.
  if (cap && !s.handleOnlyForced && m.homeCardShown) {
    n.handleOnlyForced = true;
    r.rebuild = true;
    return again();
  }
  if (capDiffers(cap, s.blockCap)) {
    n.blockCap = cap;
    r.rebuild = true;
    return again();
  }
  if (s.ringRoom && std::abs(*s.ringRoom - aboveFold) < kSize) return r;
  n.ringRoom = aboveFold;
  r.rebuild = true;
  return r;
}

double capsuleClearance(VpnStatusDesign design, double topInset) {
  return design == VpnStatusDesign::capsule ? topInset + 56 + 4 - 64 + 36 + 4 : 0;
}

double gearClearance(VpnStatusDesign design, bool tv, double topInset) {
  return isGearRingFit(design) && !tv ? topInset + 56 + 44 - 64 + 4 : 0;
}

double gearStripInset(VpnStatusDesign design, bool tv, double topInset) {
  // The status's pill ends 35 px under its top (the tallest, gear A's); the strip's rows keep an
  // inner padding of 8 above their text; the column starts 64 px down.
  return isGearRingFit(design) && !tv ? std::max(topInset + 56 + 35 - 64 - 8, 0.0) : 0;
}

double airFloor(VpnStatusDesign design, bool tv, double topInset) {
  // Without a top inset this gives 40 for a gear design outside TV mode, 36 for the capsule and 24
  // otherwise. The result can exceed airMin, and step 13 then has no air to trim.
  return std::max({gearClearance(design, tv, topInset), 24.0, capsuleClearance(design, topInset)});
}

double airMin(VpnStatusDesign design, bool shortRing) {
  double air = design == VpnStatusDesign::capsule ? 48 : 24;
  if (hidesConnectLabel(design) && !shortRing) air += 40;
  return air;
}

bool shortRingScreen(double screenHeight, bool hasFold) { return screenHeight < 700 || hasFold; }

std::optional<double> initialBlockCap(double screenHeight, double airMinimum,
                                      bool inviteStripShown) {
  if (screenHeight >= 700) return std::nullopt;
  // A 640 px screen with 24 of air starts at 432, or 368 with the invitation strip; from 700 px up
  // there is no initial cap.
  return std::max(64.0, screenHeight - 96 - airMinimum - (inviteStripShown ? 64 : 0) - 80 - 8);
}

}  // namespace quelvo
