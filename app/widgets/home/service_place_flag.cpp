/*
 * Draws a place as a round mark, choosing between a country's flag and a letter. The build method
 * takes the flag path for a two-byte country code, using roundFlagAsset, and otherwise passes the
 * name through placeInitial onto a filled disc. Both results have the same side length, and
 * dimming is applied last, to whichever was built.
 */
#include "widgets/home/service_place_flag.h"

#include <glib.h>

#include "models/lenient_text.h"
#include "widgets/basic.h"
#include "widgets/icon_mark.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {
constexpr double kDimmedOpacity = 0.55;
}  // namespace

std::string roundFlagAsset(const std::string& countryCode) {
  std::string path = flagAsset(countryCode);
  // The system set ships each flag in 4:3 and square; the square one fills a circle best.
  const std::string wide = "/country-4x3/";
  // A path without the 4:3 folder is returned unchanged.
  if (auto at = path.find(wide); at != std::string::npos)
    path.replace(at, wide.size(), "/country-squared/");
  return path;
}

std::string placeInitial(const std::string& name) {
  const std::string trimmed = trimText(name);
  if (trimmed.empty()) return "?";
  // g_utf8_next_char takes the length from the lead byte without checking the rest, so invalid
  // text must leave here with its first byte.
  if (!g_utf8_validate(trimmed.data(), static_cast<gssize>(trimmed.size()), nullptr))
    return trimmed.substr(0, 1);
  const char* next = g_utf8_next_char(trimmed.data());
  // The distance is in bytes: a name starting with "Ö" gives a two-byte string.
  return trimmed.substr(0, static_cast<size_t>(next - trimmed.data()));
}

Widget ServicePlaceFlagWidget::build(BuildContext&) const {
  const double side = o.size;
  Widget disc;
  // Tests the length alone, not whether a flag exists for the code.
  if (o.countryCode && o.countryCode->size() == 2) {
    disc = ClipRounded(BorderRadius::circular(side / 2),
                       Container({.width = side,
                                  .height = side,
                                  .color = kPlaceDiscFill,
                                  .child = Image({.asset = roundFlagAsset(*o.countryCode),
                                                  .width = side,
                                                  .height = side,
                                                  .fit = BoxFit::cover})}));
  } else {
    disc = IconMark(
        side, {.color = kPlaceDiscFill, .circle = true},
        Text(placeInitial(o.name),
             {.style = {.size = side / 2, .weight = FontWeight::semiBold, .color = kPlaceMarkColor},
              .maxLines = 1,
              .upperCase = true}));
  }
  return o.dimmed ? Opacity(kDimmedOpacity, disc) : disc;
}

Widget ServicePlaceFlag(ServicePlaceFlagOptions options) {
  return widgetWithOptions<ServicePlaceFlagWidget>(std::move(options));
}

}  // namespace quelvo
