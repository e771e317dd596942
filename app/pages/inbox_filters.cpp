/*
 * Builds the row of inbox topic chips, one for each entry of kInboxFilters. The row keeps no
 * state: selection, counts and tap handler come in with the options, so a tapped chip looks
 * selected only once the caller rebuilds the row with the new value.
 */
#include "pages/inbox_filters.h"

#include <string>
#include <utility>

#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "widgets/animation.h"
#include "widgets/announcements/inbox_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// Half of this, 22, is also the focus radius of a chip.
constexpr double kInboxChipRowHeight = 44;
constexpr double kInboxChipGap = 8;
constexpr auto kInboxChipAnimation = std::chrono::milliseconds(150);

// The table holds names alone, so position ties each name to its filter. Changing the order here
// or in the enum changes the chip keys.
constexpr MemberNames<5> kInboxFilterNames{"all", "news", "services", "payment", "tips"};

std::string inboxFilterName(InboxFilter filter) {
  return std::string(memberName(kInboxFilterNames, filter, "all"));
}

Widget inboxChip(const InboxChipFiltersOptions& o, InboxFilter filter) {
  const bool selected = filter == o.selected;
  // Without a counter the chip is treated as having nothing to show.
  const int64_t n = o.count ? o.count(filter) : 0;
  const std::string label = tr(InboxFilterCopy::label(filter));
  Widgets face = {
      Icon(inboxFilterIcon(filter), {.size = 16, .color = Colors::white}), SizedBox(6, 0),
      Text(label, {.style = {.size = 14,
                             .weight = selected ? FontWeight::bold : FontWeight::regular,
                             .color = Colors::white}})};
  // A count of 3 adds the badge and ends the semantic label in " (3)". Zero or a negative count
  // gives neither.
  if (n > 0) {
    face.push_back(SizedBox(6, 0));
    face.push_back(Container(
        {.padding = EdgeInsets::symmetric(6, 1),
         .decoration = BoxDecoration{.color = brand::red, .stadium = true},
         .child = Text(std::to_string(n), {.style = {.size = 11, .color = Colors::white}})}));
  }
  // Copied because o refers to options that are gone by the time of a tap.
  auto select = o.onSelect;
  return Padding(
      EdgeInsets::only(0, 0, kInboxChipGap, 0),
      MakeTvFocusable(
          {.key = Key(inboxFilterKey(filter)),
           .child = AnimatedContainer(
               {.duration = kInboxChipAnimation,
                .decoration =
                    BoxDecoration{
                        .color = selected ? brand::gradientLeft : Colors::transparent,
                        .border = {.width = 1,
                                   .color = selected ? brand::gradientLeft : brand::muted},
                        .stadium = true},
                .padding = EdgeInsets::symmetric(14, 0),
                .alignment = Alignment::center(),
                .child = Row(std::move(face), {.mainAxisSize = MainAxisSize::min})}),
           .onTap =
               [select, filter] {
                 if (select) select(filter);
               },
           .radius = kInboxChipRowHeight / 2,
           .semanticLabel = n > 0 ? label + " (" + std::to_string(n) + ")" : label}));
}

}  // namespace

// Uses the fixed name, not the translated label, so the key stays the same in every language.
std::string inboxFilterKey(InboxFilter filter) {
  return std::string("inbox-filter-") + inboxFilterName(filter);
}

Widget InboxChipFilters(InboxChipFiltersOptions options) {
  Widgets chips;
  for (InboxFilter f : kInboxFilters) chips.push_back(inboxChip(options, f));
  return SizedBox({.height = kInboxChipRowHeight,
                   .child = ListViewChildren(std::move(chips), {.axis = Axis::horizontal})});
}

}  // namespace quelvo
