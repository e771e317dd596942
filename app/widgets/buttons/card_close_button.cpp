/*
 * Draws a close glyph centred in a square pressable whose focus radius is half its side, which
 * makes the focus ring a circle.
 */
#include "widgets/buttons/card_close_button.h"

#include "localization/translations.h"
#include "widgets/buttons/pressable.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

Widget CardCloseButtonWidget::build(BuildContext&) const {
  auto glyph = Center(Icon(Icons::close, {.size = 18, .color = Color::argb(0xFF8193B5)}));
  // The glyph carries no text, so the translated label gives the button its accessible name. At
  // the default size of 32 the radius is 16.
  auto button = Pressable({.key = o.buttonKey,
                           .onPressed = o.onPressed,
                           .focusRadius = o.size / 2,
                           .label = tr("close"),
                           .tooltip = tr("close"),
                           .child = SizedBox(o.size, o.size, glyph)});
  return SizedBox(o.size, o.size, button);
}

Widget CardCloseButton(CardCloseButtonOptions options) {
  return widgetWithOptions<CardCloseButtonWidget>(std::move(options));
}

}  // namespace quelvo
