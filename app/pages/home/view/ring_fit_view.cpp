/*
 * Derives the ring fit's numbers from the screen and applies the fit's results to the layout. The
 * fold from homeFold also decides whether the screen counts as a short-ring one, so topAir and
 * blockViewport start from the same air minimum that ringFitInputs hands to the fit. The functions
 * keep no state, and the fold regions are read anew at each call.
 */
#include "pages/home/view/ring_fit_view.h"

#include <algorithm>

#include "services/fold_regions.h"
#include "widgets/basic.h"
#include "widgets/scroll.h"

namespace quelvo {

std::optional<Rect> homeFold(const MediaData& media) {
  return horizontalFoldOf(foldDisplayFeatures(FoldRegions::current().value()), media.size);
}

std::optional<double> sheetFoldFraction(const std::optional<Rect>& fold, bool foldClear,
                                        double screenHeight, double areaHeight) {
  // The area test also prevents a division by zero. With a screen height of 800, a fold bottom at
  // 420 and an area of 500, the result is 380 / 500 = 0.76.
  if (!fold || !foldClear || !(areaHeight > 0)) return std::nullopt;
  return (screenHeight - fold->bottom()) / areaHeight;
}

RingFitInputs ringFitInputs(const MediaData& media, VpnStatusDesign design, double collapsedPx,
                            double ringNatural, bool homeCardShown) {
  const auto fold = homeFold(media);
  RingFitInputs in{.sheetCollapsedPx = collapsedPx,
                   .ringNaturalSize = ringNatural,
                   .airMin = airMin(design, shortRingScreen(media.size.height, fold.has_value())),
                   .airFloor = airFloor(design, media.tvMode, media.padding.top),
                   .homeCardShown = homeCardShown,
                   .tv = media.tvMode,
                   .screenHeight = media.size.height};
  if (fold) in.fold = VBox{fold->top(), fold->height};
  return in;
}

double topAir(const MediaData& media, VpnStatusDesign design, const RingFitState& fit) {
  const bool shortRing = shortRingScreen(media.size.height, homeFold(media).has_value());
  // The trim can't push the air under the floor: a minimum of 40 less a trim of 30 gives 10, and a
  // floor of 16 then wins.
  return std::max(airMin(design, shortRing) - fit.airTrim,
                  airFloor(design, media.tvMode, media.padding.top));
}

Widget blockViewport(Widget block, const MediaData& media, VpnStatusDesign design,
                     const RingFitState& fit, const RingFitKeys& keys) {
  auto cap = fit.blockCap;
  // Until a fit has set a cap, an estimate from the screen height stands in; if that is empty too,
  // the block is laid out without a scroll box.
  if (!cap) {
    const bool shortRing = shortRingScreen(media.size.height, homeFold(media).has_value());
    cap = initialBlockCap(media.size.height, airMin(design, shortRing), fit.topStripBottom > 0);
  }
  if (!cap) return Padding(EdgeInsets::all(0), block, keys._belowRingKey);
  return Padding(EdgeInsets::all(0),
                 ConstrainedBox({.maxHeight = *cap,
                                 .child = ScrollView({.child = block, .shrinkWrap = true})}),
                 keys._belowRingKey);
}

}  // namespace quelvo
