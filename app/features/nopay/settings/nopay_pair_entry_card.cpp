/*
 * Builds the pair-entry card: a heading row with the switch, a text, and an applying line while a
 * change runs. Heading and text both depend on whether the entry lies at home or near it. The
 * caller holds the state and gets changes through onChanged.
 */
#include "features/nopay/settings/nopay_pair_entry_card.h"

#include <utility>

#include "features/nopay/nopay_palette.h"
#include "features/nopay/settings/nopay_setting_card.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {}  // namespace

// Home wins over the country, which is then ignored. A near entry without a country name takes the
// plain heading, so no gap is left where the name would stand.
std::string nopayPairEntryTitle(bool home, const std::string& country) {
  if (home) return npTr("pair_toggle_title_home");
  if (country.empty()) return npTr("pair_toggle_title_near_plain");
  return npTr("pair_toggle_title_near", {{"country", country}});
}

Widget NopayPairEntryCard(NopayPairEntryCardOptions o) {
  const std::string title = nopayPairEntryTitle(o.home, o.country);
  std::function<void(bool)> change;
  // Only disabled drops the callback; applying reaches the switch as a value of its own.
  if (!o.disabled) change = o.onChanged;
  Widget control = NopaySettingSwitch(o.key, title, o.applying, o.value, std::move(change),
                                      nopay_palette::lightBlue);
  Widgets rows{Row({Icon(app_icons::input, {.size = 20, .color = nopay_palette::lightBlue}),
                    Expanded(nopaySettingTitle(title)), std::move(control)},
                   {.spacing = 10}),
               nopaySettingText(npTr(o.home ? "pair_toggle_text_home" : "pair_toggle_text_near"))};
  if (o.applying)
    rows.push_back(NopaySettingApplying(o.key, npTr("applying"), nopay_palette::lightBlue));
  return NopaySettingCard({.key = std::move(o.key),
                           .border = nopaySettingBorder(nopay_palette::lightBlue, o.value),
                           .rows = std::move(rows)});
}

}  // namespace quelvo
