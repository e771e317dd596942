/*
 * Builds a round flag, or a bare disc of the same size and fill, so a row keeps its layout whether
 * or not a flag is known.
 */
#include "features/nopay/flow_bc/nopay_kit_flag.h"

#include <algorithm>
#include <cctype>

#include "models/place_text.h"
#include "widgets/basic.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/text.h"

namespace quelvo {

namespace {}  // namespace

Widget npFlag(const std::string& code, double size) {
  // Only the length is tested: an empty code gets the bare disc, while any two bytes go on to the
  // asset lookup.
  if (code.size() != 2) {
    return Container({.key = Key("nopay-flag-none"),
                      .width = size,
                      .height = size,
                      .decoration = BoxDecoration{.color = kPlaceDiscFill, .circle = true}});
  }
  // Key and asset both use lower case, so "DE" and "de" give the same flag.
  const std::string lower = lowerAscii(code);
  return ClipRounded(BorderRadius::circular(size / 2),
                     Container({.key = Key("nopay-flag-" + lower),
                                .width = size,
                                .height = size,
                                .color = kPlaceDiscFill,
                                .child = Image({.asset = roundFlagAsset(lower),
                                                .width = size,
                                                .height = size,
                                                .fit = BoxFit::cover})}));
}

}  // namespace quelvo
