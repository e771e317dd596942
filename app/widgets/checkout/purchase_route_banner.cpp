/*
 * Shows the chosen route as a line of places with flags, with an optional change button and an
 * optional switch for direct access to home sites. The banner holds no state: the line and the
 * switch follow the options, and actions go back through the owner's callbacks.
 */
#include "widgets/checkout/purchase_route_banner.h"

#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/checkout/pending_order_card.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

// A single hop has room for both names, as in "Germany · Berlin". When city and country are the
// same, as with Singapore, the name is written once. In a longer route a hop shows its city, or
// its country when the city is empty.
std::string purchaseRouteHopName(const PurchaseRouteHop& hop, size_t hops) {
  if (hops == 1 && !hop.city.empty() && hop.city != hop.country) {
    return hop.country + " · " + hop.city;
  }
  return hop.city.empty() ? hop.country : hop.city;
}

Widget PurchaseRouteLine(PurchaseRouteLineOptions o) {
  const TextStyle style{.size = o.fontSize, .weight = FontWeight::semiBold, .color = Colors::white};
  Widget line;
  // Without hops there is nothing to assemble, so the label itself is the visible text.
  if (o.route.empty()) {
    line = Text(o.label, {.style = style, .maxLines = 1, .overflow = TextOverflow::ellipsis});
  } else {
    Widgets parts;
    for (size_t i = 0; i < o.route.size(); ++i) {
      const PurchaseRouteHop& hop = o.route[i];
      if (i > 0) {
        parts.push_back(Padding(
            EdgeInsets::symmetric(6, 0),
            Icon(Icons::arrowForward, {.size = o.fontSize, .color = checkout_colors::muted})));
      }
      // Only a two-character code gets a flag; otherwise the name stands alone, without an empty
      // gap.
      if (hop.flag.size() == 2) {
        parts.push_back(
            Padding(EdgeInsets::only(0, 0, 6, 0), checkoutPlaceFlag(hop.flag, o.flagSize)));
      }
      parts.push_back(
          Flexible(Text(purchaseRouteHopName(hop, o.route.size()),
                        {.style = style, .maxLines = 1, .overflow = TextOverflow::ellipsis})));
    }
    line = Row(parts, {.mainAxisSize = MainAxisSize::min});
  }
  // Assistive technology reads the whole line as the label.
  return Semantics({.key = Key("purchase-selected-location"),
                    .label = o.label,
                    .child = ExcludeSemantics(line)});
}

Widget PurchaseRouteBanner::build(BuildContext&) const {
  namespace c = checkout_colors;
  Widgets top{Expanded(Align({.alignment = Alignment::centerLeft(),
                              .child = PurchaseRouteLine({.route = o.route, .label = o.label})}))};
  if (o.onChange) {
    top.push_back(CheckoutChangeButton("purchase-route-change", o.onChange));
  }
  Widgets rows{Row(top)};
  // The row appears only when a home place is given. Its text doubles as the switch's label, so
  // the control is announced with the place's name, and it turns muted when direct access is off.
  if (o.home) {
    const std::string text = tr("purchase_local_sites_direct") + ": " + o.home->name;
    rows.push_back(
        Row({checkoutPlaceFlag(o.home->code, 18), SizedBox(10, 0),
             Expanded(Text(
                 text, {.style = {.size = 13.5, .color = o.homeDirect ? Colors::white : c::muted},
                        .maxLines = 2,
                        .overflow = TextOverflow::ellipsis})),
             Switch({.key = Key("purchase-local-direct"),
                     .value = o.homeDirect,
                     .onChanged = o.onHomeDirect,
                     .activeColor = c::accent,
                     .label = text})}));
  }
  return CheckoutCardColumn(EdgeInsets::symmetric(14, 10), std::move(rows));
}

Widget MakePurchaseRouteBanner(PurchaseRouteBannerOptions options) {
  return widgetWithOptions<PurchaseRouteBanner>(std::move(options), Key("purchase-route-banner"));
}

}  // namespace quelvo
