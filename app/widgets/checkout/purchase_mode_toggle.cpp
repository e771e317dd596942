/*
 * Draws two tabs side by side in a padded frame and passes taps to the owner's callbacks. No
 * choice is stored here: the selected tab follows from the options, so the owner must rebuild with
 * a new value after a tap.
 */
#include "widgets/checkout/purchase_mode_toggle.h"

#include "widgets/basic.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kModeTabLockedOpacity = 0.5;
constexpr double kModeTabRadius = 12;

// Builds one tab. Expanded gives both tabs an equal share of the row, and a label too long for its
// share ends in an ellipsis.
Widget purchaseModeTab(const std::string& key, const std::string& label, bool selected, bool locked,
                       std::function<void()> onTap) {
  namespace c = checkout_colors;
  const Color fg = selected ? Colors::white : c::muted;
  Widgets content{
      Flexible(Text(label, {.style = {.size = 14, .weight = FontWeight::semiBold, .color = fg},
                            .maxLines = 1,
                            .overflow = TextOverflow::ellipsis,
                            .align = TextAlign::center}))};
  // The lock changes only the look, with an icon and half opacity. onTap is still handed on below,
  // which is how a locked tab reports its tap.
  if (locked) {
    content.push_back(SizedBox(6, 0));
    content.push_back(Icon(Icons::lock, {.size = 15, .color = fg}));
  }
  Widget tab =
      Container({.height = 44,
                 .decoration = BoxDecoration{.color = selected ? c::accent : Colors::transparent,
                                             .radius = BorderRadius::circular(kModeTabRadius)},
                 .alignment = Alignment::center(),
                 .child = Padding(EdgeInsets::symmetric(10, 0),
                                  Row(content, {.mainAxisAlignment = MainAxisAlignment::center,
                                                .mainAxisSize = MainAxisSize::min}))});
  if (locked) tab = Opacity(kModeTabLockedOpacity, tab);
  return Expanded(Semantics({.selected = selected,
                             .child = MakeTvFocusable({.key = Key(key),
                                                       .child = tab,
                                                       .onTap = std::move(onTap),
                                                       .radius = kModeTabRadius,
                                                       .semanticLabel = label})}));
}

}  // namespace

Widget PurchaseModeToggle::build(BuildContext&) const {
  // A lock overrides the owner's choice: with recurring and recurringLocked both true, the
  // one-time tab is drawn as selected, so one tab is always highlighted.
  const bool recurringSelected = o.recurring && !o.recurringLocked;
  // The frame's radius is the tab's 12 plus the padding of 4, so 16, which keeps the outer and
  // inner curves parallel. Change the padding and the added 4 together.
  return Container(
      {.padding = EdgeInsets::all(4),
       .decoration = BoxDecoration{.color = checkout_colors::card,
                                   .border = {1, checkout_colors::border},
                                   .radius = BorderRadius::circular(kModeTabRadius + 4)},
       .child = Row({purchaseModeTab("purchase-mode-one-time", o.oneTimeLabel, !recurringSelected,
                                     false, o.onOneTime),
                     purchaseModeTab(o.recurringKey, o.recurringLabel, recurringSelected,
                                     o.recurringLocked, o.onRecurring)},
                    {.spacing = 4})});
}

Widget MakePurchaseModeToggle(PurchaseModeToggleOptions options) {
  return widgetWithOptions<PurchaseModeToggle>(std::move(options));
}

}  // namespace quelvo
