/*
 * Draws a card with the number of free slots, a short explanation and a button that hands over to
 * the caller's onActivate. The banner keeps no state: the count is taken as given, and it changes
 * or disappears when the parent rebuilds it with another one.
 */
#include "widgets/checkout/unused_slot_banner.h"

#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {}  // namespace

Widget UnusedSlotBanner::build(BuildContext&) const {
  // Zero and negative counts give an empty box, so a parent can keep the banner in its layout all
  // the time and needs no condition of its own.
  if (o.count < 1) return SizedBox(0, 0);
  namespace c = checkout_colors;
  const std::string cta = tr("unused_slot_banner_cta");
  // The outer column stretches its children, which lets the button fill the card, while the inner
  // one aligns the texts to the start beside the icon.
  return Container(
      {.key = Key("unused-slot-banner"),
       .padding = EdgeInsets::all(16),
       .decoration =
           BoxDecoration{
               .color = c::card, .border = {1, c::accent}, .radius = BorderRadius::circular(16)},
       .child = Column(
           {Row({Icon(app_icons::shield, {.size = 26, .color = c::accent}), SizedBox(12, 0),
                 Expanded(Column(
                     {Text(tr("unused_slot_banner_title", {{"count", std::to_string(o.count)}}),
                           {.style =
                                {.size = 15, .weight = FontWeight::bold, .color = Colors::white}}),
                      SizedBox(0, 4),
                      Text(tr("unused_slot_banner_subtitle"),
                           {.style = {.size = 13, .color = c::muted}})},
                     {.crossAxisAlignment = CrossAxisAlignment::start,
                      .mainAxisSize = MainAxisSize::min}))}),
            SizedBox(0, 12),
            FilledButton({.key = Key("unused-slot-banner-activate"),
                          .label = cta,
                          .icon = Icons::public_,
                          .onPressed = o.onActivate,
                          .background = c::accent,
                          .foreground = Colors::white,
                          .height = 46.0,
                          .expand = true})},
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min})});
}

Widget MakeUnusedSlotBanner(UnusedSlotBannerOptions options) {
  return widgetWithOptions<UnusedSlotBanner>(std::move(options));
}

}  // namespace quelvo
