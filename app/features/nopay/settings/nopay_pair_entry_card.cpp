#include "features/nopay/settings/nopay_pair_entry_card.h"

#include <utility>

#include "features/nopay/nopay_palette.h"
#include "features/nopay/ui/nopay_tones.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

const IconData kNopayEntryIcon{0xe890};

}  // namespace

std::string nopayPairEntryTitle(bool home, const std::string& country) {
  if (home) return npTr("pair_toggle_title_home");
  if (country.empty()) return npTr("pair_toggle_title_near_plain");
  return npTr("pair_toggle_title_near", {{"country", country}});
}

Widget NopayPairEntryCard(NopayPairEntryCardOptions o) {
  const std::string title = nopayPairEntryTitle(o.home, o.country);
  Widget control;
  if (o.applying) {
    control = Semantics({.label = title,
                         .value = std::string("…"),
                         .child = Spinner({.thickness = 2, .size = 20})});
  } else {
    std::function<void(bool)> change;
    if (!o.disabled) change = o.onChanged;
    control = Switch({.key = Key(o.key.value() + "-switch"),
                      .value = o.value,
                      .onChanged = std::move(change),
                      .activeColor = nopay_tones::lightBlue,
                      .label = title});
  }
  Widgets rows{
      Row({Icon(kNopayEntryIcon, {.size = 20, .color = nopay_tones::lightBlue}),
           Expanded(Text(
               title, {.style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white}})),
           std::move(control)},
          {.spacing = 10}),
      Text(npTr(o.home ? "pair_toggle_text_home" : "pair_toggle_text_near"),
           {.style = {.size = 13, .color = nopay_palette::muted, .height = 1.35}})};
  if (o.applying)
    rows.push_back(
        Text(npTr("applying"), {.key = Key(o.key.value() + "-applying"),
                                .style = {.size = 12, .color = nopay_tones::lightBlue}}));
  return Container(
      {.key = std::move(o.key),
       .padding = EdgeInsets::all(14),
       .decoration =
           BoxDecoration{.color = nopay_tones::settingFill,
                         .border = {1, nopay_tones::lightBlue.withOpacity(o.value ? 0.5 : 0.2)},
                         .radius = BorderRadius::circular(14)},
       .child = Column(std::move(rows),
                       {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 8})});
}

}  // namespace quelvo
