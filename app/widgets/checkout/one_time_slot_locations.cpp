/*
 * Renders one row per order slot under a title that counts the filled ones. An entry is either a
 * location or empty, and its position against fixedCount decides whether the user may change it.
 * Taps leave through onPick and onRemove with the zero-based slot index. The widget keeps no
 * state, so a change becomes visible only when the owner supplies new rows.
 */
#include "widgets/checkout/one_time_slot_locations.h"

#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/pending_order_card.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kSlotRowRadius = 12;

// The view's font: a size, white unless told, a weight, a line height of 1.3.
TextStyle oneTimeSlotsText(double size, std::optional<Color> color = std::nullopt,
                           FontWeight w = FontWeight::regular) {
  return {.size = size, .weight = w, .color = color.value_or(Colors::white), .height = 1.3};
}

// The index counts from zero and is shown plus one. Only the fill depends on the slot being taken;
// the border stays, so an empty slot appears as a ring.
Widget slotNumberCircle(size_t index, bool filled) {
  return Container(
      {.width = 26,
       .height = 26,
       .decoration = BoxDecoration{.color = filled ? checkout_colors::accent : Colors::transparent,
                                   .border = {1.5, checkout_colors::accent},
                                   .circle = true},
       .alignment = Alignment::center(),
       .child = Text(std::to_string(index + 1),
                     {.style = oneTimeSlotsText(12.5, Colors::white, FontWeight::semiBold)})});
}

}  // namespace

// Germany with Berlin gives "Germany · Berlin", while Singapore with Singapore gives just
// "Singapore".
std::string oneTimeSlotLabel(const OneTimeSlotRow& row) {
  if (row.city.empty() || row.city == row.country) return row.country;
  return row.country + " · " + row.city;
}

Widget OneTimeSlotLocations::build(BuildContext&) const {
  namespace c = checkout_colors;
  size_t picked = 0;
  // Counts the entries that hold a location, fixed ones included: two filled fixed rows and one
  // chosen row out of five give 3 of 5.
  for (const auto& row : o.rows) picked += row ? 1 : 0;
  Widgets rows{Text(tr("one_time_slots_title", {{"picked", std::to_string(picked)},
                                                {"count", std::to_string(o.rows.size())}}),
                    {.style = oneTimeSlotsText(15, std::nullopt, FontWeight::semiBold)}),
               Text(tr("one_time_slots_hint"), {.style = oneTimeSlotsText(12.5, c::muted)})};
  for (size_t i = 0; i < o.rows.size(); ++i) {
    const std::optional<OneTimeSlotRow>& row = o.rows[i];
    // A fixedCount at or above the number of rows makes the whole list fixed.
    const bool fixed = i < o.fixedCount;
    Widgets line{slotNumberCircle(i, row.has_value()), SizedBox(10, 0)};
    // The same text serves as the visible line and as the semantic label of the row, so both
    // branches must set it.
    std::string name;
    if (!row) {
      name = tr("one_time_slot_choose");
      line.push_back(Expanded(Text(
          name, {.style = oneTimeSlotsText(14, checkout_colors::highlight, FontWeight::medium)})));
    } else {
      name = oneTimeSlotLabel(*row);
      // checkoutPlaceFlag would draw a globe for a code of another length. This test leaves out
      // the icon and its gap instead.
      if (row->flag.size() == 2) {
        line.push_back(checkoutPlaceFlag(row->flag, 20));
        line.push_back(SizedBox(8, 0));
      }
      line.push_back(Expanded(Text(
          name,
          {.style = oneTimeSlotsText(14), .maxLines = 1, .overflow = TextOverflow::ellipsis})));
    }
    // An open empty row gets the add icon and an open filled row gets the remove button. A fixed
    // row gets neither.
    if (!fixed && !row) {
      line.push_back(
          Icon(app_icons::addLocation, {.size = 20, .color = checkout_colors::highlight}));
    } else if (!fixed) {
      std::function<void()> remove;
      // Wrapped only when a callback exists, because a lambda around an empty std::function would
      // look like a valid handler and throw when called. The index is captured by value since the
      // loop moves on.
      if (o.onRemove) remove = [cb = o.onRemove, i] { cb(i); };
      line.push_back(IconButton({.key = Key("one-time-slot-remove-" + std::to_string(i)),
                                 .icon = Icons::close,
                                 .onPressed = std::move(remove),
                                 .tooltip = tr("one_time_slot_remove"),
                                 .foreground = c::muted}));
    }
    // The highlighted border follows emptiness alone, so it does not depend on whether the row is
    // fixed.
    Widget box = Container(
        {.padding = EdgeInsets::symmetric(12, 6),
         .decoration = BoxDecoration{.color = c::tile,
                                     .border = {1, row ? c::border : checkout_colors::highlight},
                                     .radius = BorderRadius::circular(kSlotRowRadius)},
         .child = ConstrainedBox({.minHeight = 44, .child = Row(line)})});
    std::function<void()> pick;
    // Filled open rows stay tappable too, so onPick must cope with replacing a location as well as
    // with choosing the first one.
    if (!fixed && o.onPick) pick = [cb = o.onPick, i] { cb(i); };
    rows.push_back(
        MakeTvFocusRing(MakeTvFocusable({.key = Key("one-time-slot-" + std::to_string(i)),
                                         .child = box,
                                         .onTap = std::move(pick),
                                         .radius = kSlotRowRadius,
                                         .semanticLabel = name}),
                        kSlotRowRadius));
  }
  return Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 8});
}

Widget MakeOneTimeSlotLocations(OneTimeSlotLocationsOptions options) {
  return widgetWithOptions<OneTimeSlotLocations>(std::move(options), Key("one-time-slots"));
}

}  // namespace quelvo
