/*
 * Builds styled widgets from plain values and keeps no state between calls. The action button
 * picks one accent from its danger flag and uses it as the fill or, for the outlined form, as the
 * border and text colour. The card wraps its rows in a semantics group, and lines and boxes are
 * meant to sit among those rows.
 */
#include "pages/recurring_subscription_page/recurring_subscription_parts.h"

#include "widgets/checkout/checkout_card.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"

namespace quelvo::recurring_parts {

namespace c = checkout_colors;

Widget ActionButton(Key key, const std::string& label, std::function<void()> action, bool filled,
                    bool danger) {
  const Color accent = danger ? kRecurringRed : c::accent;
  ButtonOptions o{.key = std::move(key),
                  .label = label,
                  .onPressed = std::move(action),
                  .tooltip = label,
                  .height = 36,
                  .radius = BorderRadius::circular(10),
                  .textStyle = {.size = 13, .weight = FontWeight::semiBold}};
  if (filled) {
    o.background = accent;
    o.foreground = Colors::white;
    return FilledButton(std::move(o));
  }
  // The outline in the accent colour at 70 %, drawn around a text button of the same size.
  o.foreground = accent;
  // Read into a variable before the options are moved into the text button: function arguments
  // have no fixed order of evaluation, so asking for onPressed inside the call could see an
  // emptied object. Without an action the border fades to 30 %.
  const bool enabled = static_cast<bool>(o.onPressed);
  return DecoratedBox(
      BoxDecoration{.border = {.width = 1, .color = accent.withOpacity(enabled ? 0.7 : 0.3)},
                    .radius = BorderRadius::circular(10)},
      TextButton(std::move(o)));
}

Widget Line(const std::string& text, LineOptions options) {
  return Padding(EdgeInsets::only(0, 0, 0, 6),
                 Text(text, {.key = std::move(options.key),
                             .style = {.size = 14,
                                       .weight = options.weight,
                                       .color = options.color.value_or(c::muted)}}));
}

Widget Card(Key key, std::string name, Widgets rows, Color border) {
  return Semantics({.role = SemanticsRole::group,
                    .label = std::move(name),
                    .child = CheckoutCard(std::move(key), border, std::move(rows))});
}

Widget Box(Key key, Widget child) {
  // At 45 % opacity the fill lets the card's own colour show through.
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(12),
                    .decoration = BoxDecoration{.color = c::tileSelected.withOpacity(0.45),
                                                .radius = BorderRadius::circular(12)},
                    .child = std::move(child)});
}

}  // namespace quelvo::recurring_parts
