/*
 * Builds a labelled button and a two-line list tile, both as a Row inside Pressable. Each build
 * collects its children from left to right and adds an optional icon or end piece together with
 * its spacing, so an absent one leaves no gap. The button also changes its colours and its
 * autofocus according to whether it has an action.
 */
#include "widgets/buttons/text_by_icon_button.h"

#include "utils/tv_device.h"
#include "widgets/buttons/pressable.h"
#include "widgets/inherited.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

Widget TextByIconButtonWidget::build(BuildContext& context) const {
  bool enabled = static_cast<bool>(o.onPressed);
  // Without an action the background and the text get a lower alpha, while the border and the
  // icons are drawn as before.
  Color bg = enabled ? o.backgroundColor : o.backgroundColor.withAlpha(0.55);
  Color fg = enabled ? o.textColor : o.textColor.withAlpha(0.45);
  bool trailing = o.trailingAsset.has_value();
  auto label =
      Text(o.text,
           {.style = {.family = o.fontFamily.value_or("Raleway"), .size = o.fontSize, .color = fg},
            .maxLines = o.compact ? 1 : 0,
            .align = trailing ? TextAlign::start : TextAlign::center,
            .scaleDown = o.compact});
  Widgets row;
  // A ready icon widget wins over an asset name; with both given, iconAsset is not used.
  if (o.icon)
    row.push_back(o.icon);
  else if (o.iconAsset)
    row.push_back(
        SizedBox({.width = 22.0,
                  .height = 22.0,
                  .child = Image({.asset = *o.iconAsset, .width = 22.0, .height = 22.0})}));
  // The row is still empty here if there was no icon, so the gap is added only next to one. This
  // test has to come before the label is added.
  if (!row.empty()) row.push_back(SizedBox(o.gap, 0));
  // A trailing asset has the same effect on the layout as a fixed width: the label expands and
  // pushes the image to the far end.
  bool fixedWidth = o.width.has_value();
  // Without a width the button is as wide as its content.
  row.push_back(trailing || fixedWidth ? Expanded(label) : label);
  if (trailing)
    row.push_back(
        SizedBox({.width = 22.0,
                  .height = 22.0,
                  .child = Image({.asset = *o.trailingAsset, .width = 22.0, .height = 22.0})}));
  // This uses the same condition as the Expanded label above. The row takes the full width when
  // the label is to fill it, and otherwise shrinks to icon, gap and label.
  auto content =
      Row(row, {.mainAxisAlignment = MainAxisAlignment::center,
                .mainAxisSize = fixedWidth || trailing ? MainAxisSize::max : MainAxisSize::min});
  auto box = Container(
      {.width = o.width,
       .height = o.height,
       .padding = EdgeInsets::symmetric(o.compact ? 12 : 16, 0),
       .decoration = BoxDecoration{.color = bg, .border = {1, o.borderColor}, .stadium = true},
       .child = content});
  // Autofocus needs the caller's request, an action to run and one of the two TV signals; a
  // disabled button does not ask for the focus.
  bool autofocus = o.autofocusOnTv && enabled && (TvDevice::active() || mediaOf(context).tvMode);
  return Pressable({.onPressed = o.onPressed,
                    .focusRadius = o.height / 2,
                    .autofocus = autofocus,
                    .child = box});
}

Widget TextByIconButton(TextByIconButtonOptions options) {
  return widgetWithOptions<TextByIconButtonWidget>(std::move(options));
}

Widget TextByIconTileWidget::build(BuildContext&) const {
  Widget title = Text(
      o.title,
      {.style = {.size = 15.5, .weight = FontWeight::bold, .color = Colors::white, .height = 1.18},
       .maxLines = 2,
       .overflow = TextOverflow::ellipsis});
  // The title is Flexible so that a long one gives way to the badge, which follows directly after
  // the text.
  if (o.badge)
    title = Row({Flexible(title), SizedBox(6, 0), o.badge}, {.mainAxisSize = MainAxisSize::min});
  auto subtitle =
      Text(o.subtitle, {.style = {.size = 12.0, .color = Color::argb(0xFF7F95B8), .height = 1.22},
                        .maxLines = 2,
                        .overflow = TextOverflow::ellipsis});
  Widgets row;
  if (o.leading) row.push_back(o.leading), row.push_back(SizedBox(12, 0));
  row.push_back(Expanded(Column({title, subtitle}, {.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min})));
  Widget end = o.trailing;
  // A trailing widget from the caller takes precedence; the chevron appears only without one and
  // when trailingAsset is set.
  if (!end && o.trailingAsset)
    end = Icon(Icons::chevronRight, {.size = 18, .color = Color::argb(0xFF5372A6)});
  if (end) row.push_back(SizedBox(8, 0)), row.push_back(end);
  // The tile draws no rounded box of its own, so its focus ring has square corners.
  return Pressable(
      {.onPressed = o.onPressed,
       .focusRadius = 0,
       .child = ConstrainedBox(
           {.minHeight = 60.0, .child = Padding(EdgeInsets::symmetric(14, 9), Row(row))})});
}

Widget TextByIconTile(TextByIconTileOptions options) {
  return widgetWithOptions<TextByIconTileWidget>(std::move(options));
}

}  // namespace quelvo
