/*
 * Draws the planned route as a card: a heading with the number of picks, one row per pick and,
 * below the limit, a row that starts or cancels adding. The card keeps no state of its own; what
 * it shows comes from its arguments, and a tap is passed back through the callbacks with the index
 * of the pick. The owner is expected to change the picks, the active index or the adding flag and
 * to build the card again. Rows are identified by position, so after a removal the later picks
 * take over the numbers and keys before them.
 */
#include "pages/settings/order_plan_card.h"

#include "localization/translations.h"
#include "models/place_text.h"
#include "widgets/animation.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

const Color kAccentGreen = Color::rgb(0x4CD08A);
const Color kActiveFill = Color::rgb(0x13234A);
const Color kRowFill = Color::rgb(0x0B1426);
const Color kRowBorder = Color::rgb(0x1A2C4D);

// The one place that sets the typeface for the card, so that its texts differ only in size, colour
// and weight.
TextStyle style(double size, Color color = Colors::white, FontWeight weight = FontWeight::regular) {
  return {.family = std::string("Raleway"), .size = size, .weight = weight, .color = color};
}

}  // namespace

// With hasEntry the positions shift by one, so index 0 becomes position 1 and reads as main, index
// 1 as exit, and no pick gets the entry text. Without it index 0 is the entry, index 1 main, and
// index 2 and above are exits.
std::string OrderPlanCard::roleKey(int index, bool hasEntry) {
  const int position = hasEntry ? index + 1 : index;
  if (position == 0) return "best_location_plan_entry";
  if (position == 1) return "best_location_plan_main";
  return "best_location_plan_exit";
}

Widget OrderPlanCard::build(BuildContext& context) const {
  const auto& a = args;
  const double textScale = mediaOf(context).textScale;
  Widgets children;
  children.push_back(
      Row({Icon(app_icons::split, {.size = 22, .color = signal_colors::quietBlue}),
           Expanded(Column(
               {Text(trPlural("best_location_plan_title", static_cast<double>(a.picks.size())),
                     {.style = style(15, Colors::white, FontWeight::semiBold)}),
                Text(tr(a.adding ? "best_location_plan_adding" : "best_location_plan_hint"),
                     {.key = Key("order-plan-hint"),
                      .style = style(12, a.adding ? kAccentGreen : signal_colors::quietBlue)})},
               {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2}))},
          {.spacing = 10}));
  for (int i = 0; i < static_cast<int>(a.picks.size()); ++i) {
    const auto& pick = a.picks[static_cast<size_t>(i)];
    // While a pick is being added no row is highlighted, because the picker is then not editing an
    // existing one. An activeIndex outside the list simply highlights nothing.
    const bool active = i == a.activeIndex && !a.adding;
    Widgets row;
    row.push_back(IconMark(22.0, {.color = kRowBorder, .circle = true},
                           Text(std::to_string(i + 1), {.style = style(11)})));
    // The flag code is lowered for the flag widget, so "DE" is passed as "de". A flag field that
    // is not exactly two characters long, an empty one included, gets no flag and the row begins
    // with its label.
    const std::string code = lowerAscii(pick.country.flag);
    if (place_text::characters(pick.country.flag) == 2)
      row.push_back(ServicePlaceFlag({.countryCode = code, .name = code, .size = 20}));
    // Both label callbacks are optional. Without them the row shows the raw ids, for example "de ·
    // berlin" for a country id "de" and a city id "berlin". The same label is used again for the
    // semantics group.
    const std::string label = (a.countryLabel ? a.countryLabel(pick.country) : pick.country.id) +
                              " · " + (a.cityLabel ? a.cityLabel(pick.city) : pick.city.cityId);
    row.push_back(Expanded(
        Text(label, {.style = style(14), .maxLines = 1, .overflow = TextOverflow::ellipsis})));
    // Above a text scale of 1.15 the role is set one size smaller, which leaves more of the row to
    // the place name: at 1.0 it is 11, at 1.3 it is 10.
    const bool shrink = textScale > 1.15;
    // Upper case is made with the current language, since the rules for capital letters differ
    // between languages.
    row.push_back(
        Text(upperCase(tr(roleKey(i, a.hasEntry)), Translations::language()),
             {.key = Key("order-plan-role-" + std::to_string(i)),
              .style = style(shrink ? 10 : 11, signal_colors::quietBlue, FontWeight::semiBold),
              .maxLines = 1,
              .overflow = TextOverflow::ellipsis}));
    // The callback and the index are captured by value, so the handler does not refer back to this
    // card or to the loop variable. An empty onRemove is tested before the call, because calling
    // an empty std::function throws.
    row.push_back(GestureDetector(
        {.key = Key("order-plan-remove-" + std::to_string(i)),
         .onTap =
             [fn = a.onRemove, i] {
               if (fn) fn(i);
             },
         .tooltip = tr("best_location_custom_remove"),
         .child = Icon(Icons::close, {.size = 18, .color = signal_colors::quietBlue})}));
    // One group per place, so that its "Remove the rule" says which place it removes.
    children.push_back(Semantics(
        {.role = SemanticsRole::group,
         .label = std::to_string(i + 1) + ". " + label,
         .child = GestureDetector(
             {.key = Key("order-plan-pick-" + std::to_string(i)),
              .onTap =
                  [fn = a.onSelect, i] {
                    if (fn) fn(i);
                  },
              .child = AnimatedContainer(
                  {.duration = Duration(200),
                   .decoration =
                       BoxDecoration{.color = active ? kActiveFill : kRowFill,
                                     .border = BorderSide{.width = 1,
                                                          .color = active ? app_colors::accentDeep
                                                                          : kRowBorder},
                                     .radius = BorderRadius::circular(10)},
                   .padding = EdgeInsets::symmetric(10, 8),
                   .child = Row(std::move(row), {.spacing = 8})})})}));
  }
  // At 20 picks this row disappears altogether, in its cancel form too; with 19 it is still there.
  // The same row serves both purposes, and onAddToggle is called without saying which, so the
  // owner has to know whether adding is on.
  if (a.picks.size() < kOrderPlanMaxPicks) {
    children.push_back(GestureDetector(
        {.key = Key("order-plan-add"),
         .onTap = a.onAddToggle,
         .child =
             Row({Icon(a.adding ? Icons::close : Icons::add, {.size = 18, .color = kAccentGreen}),
                  Text(tr(a.adding ? "cancel" : "best_location_plan_add"),
                       {.style = style(13, kAccentGreen, FontWeight::semiBold)})},
                 {.spacing = 6})}));
  }
  return Container(
      {.key = Key("order-plan-card"),
       .padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = Color::argb(0xE6081022),
                                   .border = BorderSide{.width = 1, .color = kRowBorder},
                                   .radius = BorderRadius::circular(14)},
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 8})});
}

}  // namespace quelvo
