/*
 * Builds the local-direct card from plain options: a heading row that ends in the switch, then
 * text, applying line, country and badges, with empty ones left out. The trial's form only fills
 * in its own texts and passes on to the general card, which does all the layout. Neither keeps
 * state: value and applying come from the caller at each build, and a change is only reported
 * through onChanged.
 */
#include "features/nopay/settings/nopay_local_direct_card.h"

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

namespace {

constexpr Color kNopayDirectFill = Color::rgb(0x0F2A2A);

Widget nopayDirectBadge(const std::string& text) {
  return Container(
      {.padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = nopay_palette::lightGreen.withOpacity(0.16),
                                   .radius = BorderRadius::circular(8)},
       .child = Text(text, {.style = {.size = 11,
                                      .weight = FontWeight::semiBold,
                                      .color = nopay_palette::lightGreen}})});
}

}  // namespace

Widget NopayLocalDirectCard(NopayLocalDirectCardOptions o) {
  std::function<void(bool)> change;
  // Locked and disabled both leave the callback empty; they differ only in the lock mark added
  // below.
  if (!o.locked && !o.disabled) change = o.onChanged;
  Widget control = NopaySettingSwitch(o.key, o.title, o.applying, o.value, std::move(change),
                                      nopay_palette::lightGreen);
  Widgets heading;
  heading.push_back(Icon(o.icon, {.size = 20, .color = nopay_palette::lightGreen}));
  // Title and badge share the expanded part of the row, so the badge follows the title while the
  // lock and switch stay at the far end.
  Widgets title{Flexible(nopaySettingTitle(o.title))};
  if (!o.headingBadge.empty()) title.push_back(nopayDirectBadge(o.headingBadge));
  heading.push_back(Expanded(Row(std::move(title), {.spacing = 8})));
  if (o.locked && !o.applying)
    heading.push_back(Icon(Icons::lock, {.size = 16, .color = nopay_palette::muted}));
  heading.push_back(std::move(control));

  Widgets rows{Row(std::move(heading), {.spacing = 10})};
  if (!o.text.empty()) rows.push_back(nopaySettingText(o.text));
  if (o.applying && !o.applyingText.empty())
    rows.push_back(NopaySettingApplying(o.key, o.applyingText, nopay_palette::lightGreen));
  // The text's key derives from the card's: a card keyed "direct" has its country keyed
  // "direct-country".
  if (!o.countryName.empty())
    rows.push_back(Row({Icon(Icons::locationOn, {.size = 16, .color = Colors::white}),
                        Flexible(Text(o.countryName, {.key = Key(o.key.value() + "-country"),
                                                      .style = {.size = 13,
                                                                .weight = FontWeight::semiBold,
                                                                .color = Colors::white}}))},
                       {.spacing = 6}));
  if (!o.badges.empty()) {
    Widgets badges;
    for (const auto& b : o.badges) badges.push_back(nopayDirectBadge(b));
    rows.push_back(Wrap(std::move(badges), {.spacing = 6, .runSpacing = 6}));
  }
  // The key is moved out only here, since the switch, the applying line and the country text above
  // still read it.
  return NopaySettingCard({.key = std::move(o.key),
                           .fill = kNopayDirectFill,
                           .border = nopaySettingBorder(nopay_palette::lightGreen, o.value),
                           .rows = std::move(rows)});
}

// Only an option left out takes the trial's text. An empty string counts as given, so a badge of
// "" shows no badge and a text of "" drops the text row. Locked is not passed on, so this form has
// no lock mark.
Widget NopayTrialLocalDirectCard(NopayTrialLocalDirectCardOptions o) {
  return NopayLocalDirectCard(
      {.key = std::move(o.key),
       .title = o.title.value_or(npTr("local_direct_title")),
       .text = o.text.value_or(npTr("local_direct_text", {{"country", o.country}})),
       .value = o.value,
       .applying = o.applying,
       .onChanged = std::move(o.onChanged),
       .disabled = o.disabled,
       .headingBadge = o.badge.value_or(npTr("recommended")),
       .applyingText = npTr("applying"),
       .icon = app_icons::split});
}

}  // namespace quelvo
