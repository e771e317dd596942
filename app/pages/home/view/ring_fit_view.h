#pragma once
// How the home build uses the ring fit: the top air, the block viewport under the ring and the
// fit's inputs read from the screen.
#include <optional>

#include "pages/home/view/ring_fit_loop.h"
#include "widgets/element.h"
#include "widgets/geometry.h"
#include "widgets/home/status/vpn_status_design.h"
#include "widgets/inherited.h"

namespace quelvo {

// The screen's horizontal fold, if any.
std::optional<Rect> homeFold(const MediaData& media);
// The share of the sheet area under a horizontal fold the ring clears, else none.
std::optional<double> sheetFoldFraction(const std::optional<Rect>& fold, bool foldClear,
                                        double screenHeight, double areaHeight);

RingFitInputs ringFitInputs(const MediaData& media, VpnStatusDesign design, double collapsedPx,
                            double ringNatural, bool homeCardShown);
// The larger of the air minimum less the trim and the air floor.
double topAir(const MediaData& media, VpnStatusDesign design, const RingFitState& fit);
// The block under the ring, in a scroll box of at most the fit's cap (else the initial cap).
Widget blockViewport(Widget block, const MediaData& media, VpnStatusDesign design,
                     const RingFitState& fit, const RingFitKeys& keys);

}  // namespace quelvo
