/*
 * Opens a modal bottom sheet for choosing one city and returns the choice as the task's result.
 * The sheet is a header with a close button above a location picker, and both leave through the
 * same navigator: a pick pops with a value, the close button pops without one, which gives the
 * caller an empty optional.
 */
#include "pages/purchase/slot_location_picker.h"

#include "localization/translations.h"
#include "pages/change_location/location_picker.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr double kSlotPickerHeightFraction = 0.85;
constexpr double kSlotPickerRadius = 20;

Widget slotPickerSheet(BuildContext& context, const std::vector<VpnCountry>& countries, int n) {
  // Looked up once per build, so the callbacks hold the navigator and not this context. When it is
  // null, closing and picking both do nothing.
  NavigatorState* nav = navigatorOf(context);
  const std::string close = tr("close");
  Widget header = Padding(
      EdgeInsets::only(20, 8, 8, 4),
      Row({Expanded(
               Text(tr("one_time_slot_picker_title", {{"n", std::to_string(n)}}),
                    {.key = Key("one-time-slot-picker-title"),
                     .style = {.size = 17, .weight = FontWeight::semiBold, .color = Colors::white},
                     .maxLines = 1,
                     .overflow = TextOverflow::ellipsis})),
           IconButton({.key = Key("one-time-slot-picker-close"),
                       .icon = Icons::close,
                       .onPressed =
                           [nav] {
                             if (nav) nav->pop();
                           },
                       .tooltip = close,
                       .foreground = Colors::white})}));
  LocationPickerArgs args;
  args.countries = countries;
  args.onSelected = [nav](const VpnCountry& country, const VpnCity& city) {
    // The popped type must match the one showModalBottomSheet is given below. The braces follow
    // the struct's order, city before country, which is the reverse of the callback's parameters.
    if (nav) nav->pop(std::any(SlotLocationPick{city, country}));
  };
  // The body takes the same fraction that caps the sheet, so it fills it: on a screen 800 high
  // both come to 680.
  return SizedBox(
      {.key = Key("one-time-slot-picker"),
       .height = mediaOf(context).size.height * kSlotPickerHeightFraction,
       .child = Column({header, Expanded(Padding(EdgeInsets::only(16, 4, 16, 16),
                                                 make<LocationPicker>(std::move(args))))},
                       {.crossAxisAlignment = CrossAxisAlignment::stretch})});
}

}  // namespace

Task<std::optional<SlotLocationPick>> showSlotLocationPicker(BuildContext& context,
                                                             std::vector<VpnCountry> countries,
                                                             int n) {
  // The builder owns the list and the sheet copies it, so a rebuild still finds the countries in
  // place.
  BottomSheetOptions options{
      .builder = [countries = std::move(countries),
                  n](BuildContext& c) { return slotPickerSheet(c, countries, n); },
      .name = "one-time-slot-picker",
      .style = {.scrollControlled = true,
                .maxHeightFraction = kSlotPickerHeightFraction,
                .background = checkout_colors::card,
                .topRadius = kSlotPickerRadius}};
  return showModalBottomSheet<SlotLocationPick>(context, std::move(options));
}

}  // namespace quelvo
