/*
 * Builds a selectable row with a tick image, a title with an optional subtitle, and a price with
 * an optional note. Whether the sale badge appears is decided only once the width of the title
 * line is known, inside a LayoutBuilder that asks saleBadgeLayout. The finished box goes to
 * Pressable, which handles the press and the focus.
 */
#include "widgets/buttons/product_button.h"

#include "utils/app_asset.h"
#include "widgets/app_colors.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/sale_badge.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {
const Color kSale = Color::argb(0xFFA039CC);
}  // namespace

Widget ProductButtonWidget::build(BuildContext&) const {
  const TextStyle strong{.size = 17.0, .weight = FontWeight::semiBold, .color = Colors::white};
  const TextStyle small{.size = 11.0, .color = app_colors::mutedSoft};
  std::string keyBase = key.value();
  auto title = Text(o.title, {.style = strong, .maxLines = 1, .overflow = TextOverflow::ellipsis});
  std::optional<std::string> sale = o.saleLabel;
  // The builder holds copies of the title, the label and the key text instead of the widget, so it
  // does not depend on this object when it runs. A key of "plan" gives the badge the key
  // "plan-sale".
  Widget titleLine = LayoutBuilder([title, sale, keyBase](BuildContext&,
                                                          const Constraints& c) -> Widget {
    auto lay = saleBadgeLayout(c.maxWidth, sale, measureSaleLabel);
    // Past this line the label has a value, because saleBadgeLayout answers true only when one was
    // given; the dereference below relies on that.
    if (!lay.showBadge) return title;
    // The padding of 7 on both sides is the 14 that saleBadgeLayout adds to the measured text, so
    // the two must change together, as must the font here and in measureSaleLabel.
    auto badge = Container(
        {.key = Key(keyBase + "-sale"),
         .padding = EdgeInsets::symmetric(7, 3),
         .decoration = BoxDecoration{.color = kSale, .radius = BorderRadius::circular(8)},
         .child = Text(*sale,
                       {.style = {.size = 11.0, .weight = FontWeight::bold, .color = Colors::white},
                        .maxLines = 1,
                        .scaleDown = true})});
    // The title is capped at the computed width and the badge takes what remains, scaling its text
    // down if that is less than its natural width.
    return Row({ConstrainedBox({.maxWidth = lay.titleWidth, .child = title}), SizedBox(8, 0),
                Flexible(badge)});
  });
  Widgets left{titleLine};
  if (o.subtitle)
    left.push_back(
        Text(*o.subtitle, {.style = small, .maxLines = 2, .overflow = TextOverflow::ellipsis}));
  Widgets right{Text(o.price, {.style = strong, .align = TextAlign::end})};
  if (o.priceNote)
    right.push_back(Text(*o.priceNote, {.style = small, .maxLines = 1, .align = TextAlign::end}));
  // The price column keeps its own width and the Expanded title column gets the rest. That rest is
  // the maxWidth the title line's builder works with, so a longer price can make the badge
  // disappear.
  auto row = Row(
      {SizedBox({.width = 24.0,
                 .height = 24.0,
                 .child = Image({.asset = appAsset(o.selected ? kCheckmarkFillAsset : kTickAsset),
                                 .width = 24.0,
                                 .height = 24.0})}),
       SizedBox(12, 0),
       Expanded(Column(left, {.mainAxisAlignment = MainAxisAlignment::center,
                              .crossAxisAlignment = CrossAxisAlignment::start,
                              .mainAxisSize = MainAxisSize::min,
                              .spacing = 2})),
       SizedBox(12, 0),
       Column(right, {.mainAxisAlignment = MainAxisAlignment::center,
                      .crossAxisAlignment = CrossAxisAlignment::end,
                      .mainAxisSize = MainAxisSize::min})});
  BorderSide border =
      o.selected ? BorderSide{2, brand::gradientLeft} : BorderSide{1, brand::darkFieldBorder};
  auto box = Container({.height = o.height,
                        .padding = EdgeInsets::symmetric(16, 0),
                        .decoration = BoxDecoration{.color = brand::darkField,
                                                    .border = border,
                                                    .radius = BorderRadius::circular(18)},
                        .child = row});
  // The action is passed on as it is, so an empty one disables the row. The focus radius repeats
  // the box's corner radius to keep the ring parallel to the border.
  return Pressable({.onPressed = o.onPressed, .focusRadius = 18, .child = box});
}

Widget ProductButton(ProductButtonOptions options) {
  return widgetWithOptions<ProductButtonWidget>(std::move(options));
}

}  // namespace quelvo
