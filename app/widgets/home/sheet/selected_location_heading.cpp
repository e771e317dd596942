/*
 * Builds a tappable heading out of a location label: a centred title row with a chevron, and a
 * detail line below it when there is one. Texts are trimmed before the blank checks, so whitespace
 * counts as missing. The widget holds no open state of its own; the options supply expanded, and
 * taps go to onTap.
 */
#include "widgets/home/sheet/selected_location_heading.h"

#include "models/lenient_text.h"
#include "widgets/basic.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/home/sheet/sheet_style.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

Widget SelectedLocationHeadingWidget::build(BuildContext&) const {
  std::string title = trimText(o.label.name);
  if (title.empty()) title = o.fallbackTitle;
  const std::string detail = trimText(o.label.detail().value_or(""));
  Widgets first;
  // The same length test as in the flag widget, so a place without a code gets no mark here
  // instead of the disc with an initial.
  if (o.label.countryCode && o.label.countryCode->size() == 2) {
    const double flag = o.titleSize;
    first.push_back(
        ServicePlaceFlag({.countryCode = o.label.countryCode, .name = title, .size = flag}));
    first.push_back(SizedBox(10, 0));
  }
  // Flexible lets a long title shrink to an ellipsis, while the flag and chevron keep their width.
  first.push_back(
      Flexible(Text(title, {.style = sheetText(Colors::white, o.titleSize, FontWeight::bold),
                            .maxLines = 1,
                            .overflow = TextOverflow::ellipsis})));
  first.push_back(SizedBox(4, 0));
  first.push_back(Icon(o.expanded ? Icons::expandLess : Icons::expandMore,
                       {.key = Key("selected-location-heading-chevron"),
                        .size = o.titleSize,
                        .color = Color::argb(sheet_colors::kMeta)}));
  Widgets lines{Row(
      first, {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min})};
  // Skipping the line also drops its 2 px gap, so a heading without detail is just the title row.
  if (!detail.empty())
    lines.push_back(Padding(EdgeInsets::only(0, 2, 0, 0),
                            Text(detail, {.style = sheetText(Color::argb(sheet_colors::kMeta), 13),
                                          .maxLines = 2,
                                          .overflow = TextOverflow::ellipsis,
                                          .align = TextAlign::center})));
  // The gesture wraps the whole column, so the detail line reacts to taps as well as the title.
  return GestureDetector({.key = Key("selected-location-heading-tap"),
                          .onTap = o.onTap,
                          .child = Column(lines, {.crossAxisAlignment = CrossAxisAlignment::center,
                                                  .mainAxisSize = MainAxisSize::min})});
}

Widget SelectedLocationHeading(SelectedLocationHeadingOptions options) {
  return widgetWithOptions<SelectedLocationHeadingWidget>(std::move(options));
}

}  // namespace quelvo
