/*
 * Shows a label, a value and two round step buttons, and holds no value of its own. A tap only
 * reports the wanted number through onChanged; the display changes once the parent rebuilds the
 * selector with it.
 */
#include "widgets/checkout/subscription_quantity_selector.h"

#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/icon_mark.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kQuantityStepSize = 40;

Widget quantityStep(const std::string& key, IconData icon, const std::string& name,
                    std::function<void()> onTap) {
  namespace c = checkout_colors;
  // Read before onTap is moved into the options below, as the colours depend on it.
  const bool enabled = static_cast<bool>(onTap);
  return MakeTvFocusable(
      {.key = Key(key),
       .child = IconMark(
           kQuantityStepSize,
           {.color = c::tile, .border = {1, enabled ? c::accent : c::border}, .circle = true},
           Icon(icon, {.size = 20, .color = enabled ? Colors::white : c::border})),
       .onTap = std::move(onTap),
       .radius = kQuantityStepSize / 2,
       .semanticLabel = name});
}

}  // namespace

Widget SubscriptionQuantitySelector::build(BuildContext&) const {
  const std::string label = tr(o.label);
  std::function<void()> minus, plus;
  // An empty callback marks a step as disabled. With min 1, max 3 and value 3, minus reports 2 and
  // plus stays empty. The value is copied at build time, so a second tap before the parent
  // rebuilds reports the same number again.
  if (o.onChanged && o.value > o.min) minus = [f = o.onChanged, v = o.value] { f(v - 1); };
  if (o.onChanged && o.value < o.max) plus = [f = o.onChanged, v = o.value] { f(v + 1); };
  return Row(
      {Expanded(Text(label, {.style = {.size = 14, .color = Colors::white}})),
       quantityStep("subscription-quantity-minus", app_icons::removeCircleOutline,
                    label + " \u2212", std::move(minus)),
       SizedBox(14, 0),
       Text(std::to_string(o.value),
            {.key = Key("subscription-quantity-value"),
             .style = {.size = 18, .weight = FontWeight::bold, .color = Colors::white}}),
       SizedBox(14, 0),
       quantityStep("subscription-quantity-plus", Icons::add, label + " +", std::move(plus))});
}

Widget MakeSubscriptionQuantitySelector(SubscriptionQuantitySelectorOptions options) {
  return widgetWithOptions<SubscriptionQuantitySelector>(std::move(options));
}

}  // namespace quelvo
