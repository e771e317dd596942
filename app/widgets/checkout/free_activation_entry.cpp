/*
 * Draws a full-width pill that offers free activation, with a centred subtitle beneath it. Known
 * limits select the detailed wording for both texts, and without them both fall back to plain
 * translations. The pill is built inside a LayoutBuilder, because its width comes from the
 * constraints.
 */
#include "widgets/checkout/free_activation_entry.h"

#include <cmath>

#include "localization/translations.h"
#include "widgets/builders.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/free/free_offer_subtitle.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

Widget FreeActivationEntry::build(BuildContext&) const {
  namespace c = checkout_colors;
  // A rateMbps of 10, for example, is passed to the translation as "10".
  const std::string label =
      o.limits ? tr("free_entry_button", {{"rate", std::to_string(o.limits->rateMbps)}})
               : tr("free_entry_button_plain");
  const std::string subtitle =
      o.limits ? freeOfferSubtitle(o.limits) : tr("free_offer_subtitle_plain");
  // Full width: the pill takes the width it is given.
  const std::function<void()> onTap = o.onTap;
  auto button = LayoutBuilder([label, onTap](BuildContext&, const Constraints& constraints) {
    std::optional<double> width;
    // An unbounded parent reports an infinite width, which is no usable size; the width then stays
    // unset and the button is left to size itself.
    if (std::isfinite(constraints.maxWidth)) width = constraints.maxWidth;
    return TextByIconButton({.key = Key("checkout-free-activation"),
                             .text = label,
                             .onPressed = onTap,
                             .height = kFreeActivationEntryHeight,
                             .fontSize = 15,
                             .backgroundColor = c::tile,
                             .borderColor = c::border,
                             .textColor = Colors::white,
                             .width = width,
                             .icon = Icon(Icons::public_, {.size = 22, .color = Colors::white})});
  });
  // Stretching gives the subtitle the full width as well, so its centred text lines up with the
  // middle of the pill.
  return Column(
      {button, SizedBox(0, 6),
       Text(subtitle, {.key = Key("checkout-free-activation-subtitle"),
                       .style = {.size = 12, .color = c::muted},
                       .align = TextAlign::center})},
      {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
}

Widget MakeFreeActivationEntry(FreeActivationEntryOptions options) {
  return widgetWithOptions<FreeActivationEntry>(std::move(options));
}

}  // namespace quelvo
