/*
 * Builds the card for an unpaid order and the round place flag that other checkout views share.
 * The rows keep one order: heading, failure note, locations, then split lines, and a part without
 * data is left out. The card has no state, and its only action is onChange, handed to the change
 * button.
 */
#include "widgets/checkout/pending_order_card.h"

#include "localization/translations.h"
#include "models/place_text.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

Widget pendingOrderLine(Widget lead, const std::string& text) {
  return Row({lead, SizedBox(10, 0),
              Expanded(Text(text, {.style = {.size = 13.5, .color = Colors::white},
                                   .maxLines = 1,
                                   .overflow = TextOverflow::ellipsis}))});
}

}  // namespace

// The code is lower-cased for the asset lookup, so "DE" and "de" give the same flag. A radius of
// half the size turns the square image into a circle: size 20 is clipped with radius 10.
Widget checkoutPlaceFlag(const std::string& code, double size) {
  if (code.size() != 2) {
    return Icon(Icons::public_, {.size = size, .color = checkout_colors::muted});
  }
  return ClipRounded(BorderRadius::circular(size / 2),
                     Image({.asset = roundFlagAsset(lowerAscii(code)),
                            .width = size,
                            .height = size,
                            .fit = BoxFit::cover}));
}

Widget PendingOrderCard::build(BuildContext&) const {
  namespace c = checkout_colors;
  Widgets heading{Expanded(Column(
      {Text(trArgs("pending_order_card_title", {o.summary.invoiceId}),
            {.key = Key("pending-order-title"),
             .style = {.size = 15.5, .weight = FontWeight::semiBold, .color = Colors::white}}),
       Text(tr("pending_order_card_hint"), {.style = {.size = 12.5, .color = c::muted}})},
      {.crossAxisAlignment = CrossAxisAlignment::start,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 4}))};
  // The same flag governs the change button here and the location lines below, so they appear or
  // vanish together.
  if (o.showDetails) {
    heading.push_back(CheckoutChangeButton("pending-order-change", o.onChange));
  }
  Widgets rows{Row(heading, {.crossAxisAlignment = CrossAxisAlignment::start})};
  if (o.lastFailure) {
    // A failure may have no recovery message. The card then shows no note, rather than an empty
    // line.
    if (auto key = o.lastFailure->recoveryMessageKey()) {
      rows.push_back(Text(tr(*key), {.key = Key("pending-payment-recovery-note"),
                                     .style = {.size = 13, .color = c::amber}}));
    }
  }
  if (o.showDetails) {
    for (const auto& place : o.summary.locations) {
      rows.push_back(pendingOrderLine(checkoutPlaceFlag(place.flag, 20), place.label));
    }
  }
  // Split lines do not depend on showDetails; an empty list adds nothing.
  for (const auto& line : o.summary.splitLines) {
    rows.push_back(pendingOrderLine(Icon(app_icons::split, {.size = 18, .color = c::muted}), line));
  }
  return CheckoutCardColumn(EdgeInsets::all(14), std::move(rows));
}

Widget MakePendingOrderCard(PendingOrderCardOptions options) {
  return widgetWithOptions<PendingOrderCard>(std::move(options), Key("pending-order-card"));
}

}  // namespace quelvo
