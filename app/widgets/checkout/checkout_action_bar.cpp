/*
 * Stacks the bar's rows from top to bottom: the price breakdown if given, the summary line, the
 * main action and the extras. The breakdown and the amount block exclude each other, so the price
 * is not shown in both forms. totalRow styles a single breakdown line by its kind, and build wraps
 * the finished rows in the side margins and the bottom inset.
 */
#include "widgets/checkout/checkout_action_bar.h"

#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_column_padding.h"
#include "widgets/inherited.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kCheckoutBarMargin = 12;

// The kind alone sets the look: due is larger and bold, a discount has its value in the accent
// colour, and a kind without a special case gets a white value beside a muted label.
Widget totalRow(const CheckoutTotalRow& row) {
  namespace c = checkout_colors;
  const bool due = row.kind == CheckoutTotalKind::due;
  TextStyle label{.size = due ? 15.0 : 12.5,
                  .weight = due ? FontWeight::bold : FontWeight::regular,
                  .color = due ? Colors::white : c::muted};
  TextStyle value{.size = due ? 20.0 : 13.0,
                  .weight = due ? FontWeight::bold : FontWeight::semiBold,
                  .color = row.kind == CheckoutTotalKind::discount ? c::accent : Colors::white};
  // This has to follow the construction of value, since it replaces the white chosen there.
  if (row.kind == CheckoutTotalKind::before) {
    value.color = c::muted;
    value.decoration = TextDecoration::lineThrough;
  }
  // The keys come from the kind's name, so they are distinct as long as each kind occurs once in
  // the totals.
  const std::string kind(checkoutTotalKindName(row.kind));
  Widget line =
      Row({Expanded(Text(row.label,
                         {.style = label, .maxLines = 1, .overflow = TextOverflow::ellipsis})),
           SizedBox(8, 0),
           Text(row.value, {.key = Key("checkout-total-" + kind + "-value"), .style = value})},
          {.key = Key("checkout-total-" + kind)});
  return due ? Padding(EdgeInsets::only(0, 4, 0, 0), line) : line;
}

}  // namespace

Widget CheckoutActionBar::build(BuildContext& context) const {
  namespace c = checkout_colors;
  // With columnAligned the bar lines up with the form above it: in a window 1200 wide the side is
  // (1200 - 720) / 2 = 240. Reading left is enough, because both sides are equal.
  const double side = o.columnAligned ? checkoutColumnPadding(context).left : 16;
  Widgets rows;
  // A list that is given but empty still counts as given: it adds no rows, yet the gap is inserted
  // and the amount block below is left out.
  if (o.totals) {
    for (const auto& row : *o.totals) rows.push_back(totalRow(row));
    rows.push_back(SizedBox(0, 6));
  }
  // The summary expands and is cut with an ellipsis, which leaves the amount its full width at the
  // right end.
  Widgets summary{Expanded(Text(o.summary, {.key = Key("checkout-summary"),
                                            .style = {.size = 13, .color = c::muted},
                                            .maxLines = 1,
                                            .overflow = TextOverflow::ellipsis}))};
  if (!o.totals && !o.amount.empty()) {
    Widgets amount{Text(
        o.amount, {.key = Key("checkout-amount"),
                   .style = {.size = 22, .weight = FontWeight::bold, .color = Colors::white}})};
    if (o.amountNote && !o.amountNote->empty()) {
      amount.push_back(Text(*o.amountNote, {.key = Key("checkout-amount-note"),
                                            .style = {.size = 11.5, .color = c::muted}}));
    }
    summary.push_back(SizedBox(8, 0));
    summary.push_back(Column(amount, {.crossAxisAlignment = CrossAxisAlignment::end,
                                      .mainAxisSize = MainAxisSize::min}));
    // The suffix belongs to the amount block, so it does not appear when the amount is empty or
    // totals are given.
    if (!o.amountSuffix.empty()) {
      summary.push_back(SizedBox(6, 0));
      summary.push_back(Text(o.amountSuffix, {.key = Key("checkout-amount-suffix"),
                                              .style = {.size = 12, .color = c::muted}}));
    }
  }
  rows.push_back(Row(summary, {.crossAxisAlignment = CrossAxisAlignment::end}));
  rows.push_back(SizedBox(0, 10));
  if (o.action) rows.push_back(o.action);
  // Each optional widget is paired with the gap above it, and an empty one is skipped together
  // with its gap. The order of the pairs is the order on screen.
  for (const auto& [extra, gap] :
       {std::pair{o.secondaryAction, 8.0}, std::pair{o.notes, 8.0}, std::pair{o.footer, 4.0}}) {
    if (!extra) continue;
    rows.push_back(SizedBox(0, gap));
    rows.push_back(extra);
  }
  // A thin border on top; the bar keeps clear of the system's bottom inset only.
  const double bottom = mediaOf(context).padding.bottom;
  // The inset is added as padding inside the coloured container, so the background reaches the
  // lower edge while the content stays above it. An inset of 34 gives a bottom padding of 12 + 34
  // = 46.
  return Container(
      {.key = Key("checkout-action-bar"),
       .color = c::background,
       .child = Column(
           {Container({.height = 1.0, .color = c::border}),
            Padding(EdgeInsets::only(side, kCheckoutBarMargin, side, kCheckoutBarMargin + bottom),
                    Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min}))},
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min})});
}

Widget MakeCheckoutActionBar(CheckoutActionBarOptions options) {
  return widgetWithOptions<CheckoutActionBar>(std::move(options));
}

}  // namespace quelvo
