#include "features/nopay/flow_bc/nopay_kit_flag.h"

#include <algorithm>
#include <cctype>

#include "widgets/basic.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/text.h"

namespace quelvo {

namespace {
constexpr Color kNopayFlagDisc = Color::rgb(0x17294A);
}  // namespace

Widget npFlag(const std::string& code, double size) {
  if (code.size() != 2) {
    return Container({.key = Key("nopay-flag-none"),
                      .width = size,
                      .height = size,
                      .decoration = BoxDecoration{.color = kNopayFlagDisc, .circle = true}});
  }
  std::string lower = code;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ClipRounded(BorderRadius::circular(size / 2),
                     Container({.key = Key("nopay-flag-" + lower),
                                .width = size,
                                .height = size,
                                .color = kNopayFlagDisc,
                                .child = Image({.asset = roundFlagAsset(lower),
                                                .width = size,
                                                .height = size,
                                                .fit = BoxFit::cover})}));
}

}  // namespace quelvo
