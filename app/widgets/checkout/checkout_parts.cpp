/*
 * Builds the shared checkout buttons and cards from plain arguments, keeping no state.
 * CheckoutCard does the framing from a CheckoutCardLook, and CheckoutCardColumn is a preset on top
 * of it.
 */
#include "widgets/checkout/checkout_parts.h"

#include <utility>

#include "localization/translations.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"

namespace quelvo {

Widget CheckoutSheetButton(const std::string& key, std::string label, bool filled,
                           std::function<void()> onPressed, double height) {
  // The label is copied into both the text and the tooltip, so it must not be moved into the first
  // of them. An empty onPressed is passed on as it is; the recovery view relies on that to switch
  // its continue button off during a read.
  ButtonOptions b{.key = Key(key),
                  .label = label,
                  .onPressed = std::move(onPressed),
                  .tooltip = label,
                  .foreground = Colors::white,
                  .height = height,
                  .expand = true};
  if (filled) {
    // Only the filled form sets a background; the outlined one keeps the default of ButtonOptions.
    b.background = checkout_colors::accent;
    return FilledButton(std::move(b));
  }
  return OutlinedButton(std::move(b));
}

Widget CheckoutChangeButton(const std::string& key, std::function<void()> onPressed) {
  const std::string change = tr("pending_order_card_change");
  return TextButton({.key = Key(key),
                     .label = change,
                     .onPressed = std::move(onPressed),
                     .tooltip = change,
                     .foreground = checkout_colors::accent});
}

Widget CheckoutCard(Widgets rows, CheckoutCardLook look) {
  // Spacing goes between the rows only, the edges being left to the padding: three rows spaced by
  // 8 add 16 to the height.
  return Container(
      {.key = std::move(look.key),
       .maxWidth = look.maxWidth,
       .padding = look.padding,
       .margin = look.margin,
       .decoration =
           BoxDecoration{.color = look.fill, .border = look.border, .radius = look.radius},
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = look.spacing})});
}

Widget CheckoutCardColumn(EdgeInsets padding, Widgets rows) {
  // Fields not named here keep the defaults of CheckoutCardLook: no key, no width limit, no margin
  // and the card fill. The named ones have to follow the struct's declaration order.
  return CheckoutCard(std::move(rows), {.padding = padding,
                                        .radius = BorderRadius::circular(14),
                                        .border = {1, checkout_colors::border},
                                        .spacing = 8});
}

}  // namespace quelvo
