/*
 * Implements three text buttons as one widget class, whose look selects the type name, text style,
 * padding, minimum height and focus ring. The three factories go through link, which fills in the
 * widget; build then reads the look and hands the action to Pressable unchanged.
 */
#include "widgets/buttons/text_buttons.h"

#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/pressable.h"
#include "widgets/text.h"

namespace quelvo {

std::string LinkButtonWidget::typeName() const {
  // The look decides the name, so the three buttons stay distinguishable by type name although
  // they share a class.
  switch (look) {
    case TextButtonLook::triply:
      return "TriplyTextButton";
    case TextButtonLook::under:
      return "UnderTextButton";
    default:
      return "SecondaryTextButton";
  }
}

Widget LinkButtonWidget::build(BuildContext&) const {
  bool enabled = static_cast<bool>(o.onPressed);
  TextStyle style;
  EdgeInsets padding = EdgeInsets::symmetric(12, 8);
  double ring = 18, minHeight = 40;
  TextOverflow overflow = TextOverflow::clip;
  // Secondary and triply keep the measures set above; under replaces them to get a compact link
  // without a minimum height.
  switch (look) {
    case TextButtonLook::secondary:
      style = {.size = 14.0, .color = brand::muted};
      break;
    case TextButtonLook::triply:
      style = {.size = 14.0, .weight = FontWeight::bold, .color = brand::gradientRight};
      break;
    case TextButtonLook::under:
      style = {.size = 12.0, .color = brand::mutedLight, .underline = true};
      padding = EdgeInsets::symmetric(4, 2), ring = 8, minHeight = 0,
      overflow = TextOverflow::ellipsis;
      break;
  }
  // The dereference relies on every case above having set a colour, so a new look must set one
  // too.
  if (!enabled) style.color = style.color->withAlpha(kDisabledTextAlpha);
  auto label = Text(o.text, {.style = style,
                             .maxLines = look == TextButtonLook::under ? 1 : 0,
                             .overflow = overflow,
                             .align = TextAlign::center});
  return Pressable({.onPressed = o.onPressed,
                    .focusRadius = ring,
                    .child = ConstrainedBox(
                        {.minHeight = minHeight, .child = Padding(padding, Center(label))})});
}

namespace {
Widget link(TextButtonLook look, LinkButtonOptions options) {
  auto w = std::make_shared<LinkButtonWidget>();
  // The key is copied before the options are moved, because options.key cannot be relied on
  // afterwards. The widget's own key and the one inside o are then equal.
  w->key = options.key;
  w->look = look;
  w->o = std::move(options);
  return w;
}
}  // namespace

Widget SecondaryTextButton(LinkButtonOptions options) {
  return link(TextButtonLook::secondary, std::move(options));
}
Widget TriplyTextButton(LinkButtonOptions options) {
  return link(TextButtonLook::triply, std::move(options));
}
Widget UnderTextButton(LinkButtonOptions options) {
  return link(TextButtonLook::under, std::move(options));
}

}  // namespace quelvo
