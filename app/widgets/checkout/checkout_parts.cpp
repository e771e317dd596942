#include "widgets/checkout/checkout_parts.h"

#include <utility>

#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"

namespace quelvo {

Widget CheckoutSheetButton(const std::string& key, std::string label, bool filled,
                           std::function<void()> onPressed) {
  ButtonOptions b{.key = Key(key),
                  .label = label,
                  .onPressed = std::move(onPressed),
                  .tooltip = label,
                  .foreground = Colors::white,
                  .height = 48.0,
                  .expand = true};
  if (filled) {
    b.background = checkout_colors::accent;
    return FilledButton(std::move(b));
  }
  return OutlinedButton(std::move(b));
}

Widget CheckoutCardColumn(EdgeInsets padding, Widgets rows) {
  namespace c = checkout_colors;
  return Container(
      {.padding = padding,
       .decoration =
           BoxDecoration{
               .color = c::card, .border = {1, c::border}, .radius = BorderRadius::circular(14)},
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 8})});
}

}  // namespace quelvo
