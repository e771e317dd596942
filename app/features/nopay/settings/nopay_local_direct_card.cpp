#include "features/nopay/settings/nopay_local_direct_card.h"

#include <utility>

#include "features/nopay/nopay_palette.h"
#include "features/nopay/ui/nopay_icons.h"
#include "features/nopay/ui/nopay_tones.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr Color kNopayDirectFill = Color::rgb(0x0F2A2A);

Widget nopayDirectBadge(const std::string& text) {
  return Container({.padding = EdgeInsets::symmetric(8, 3),
                    .decoration = BoxDecoration{.color = nopay_tones::lightGreen.withOpacity(0.16),
                                                .radius = BorderRadius::circular(8)},
                    .child = Text(text, {.style = {.size = 11,
                                                   .weight = FontWeight::semiBold,
                                                   .color = nopay_tones::lightGreen}})});
}

}  // namespace

Widget NopayLocalDirectCard(NopayLocalDirectCardOptions o) {
  Widget control;
  if (o.applying) {
    control = Semantics({.label = o.title,
                         .value = std::string("…"),
                         .child = Spinner({.thickness = 2, .size = 20})});
  } else {
    std::function<void(bool)> change;
    if (!o.locked && !o.disabled) change = o.onChanged;
    control = Switch({.key = Key(o.key.value() + "-switch"),
                      .value = o.value,
                      .onChanged = std::move(change),
                      .activeColor = nopay_tones::lightGreen,
                      .label = o.title});
  }
  Widgets heading;
  heading.push_back(Icon(o.icon, {.size = 20, .color = nopay_tones::lightGreen}));
  Widgets title{Flexible(
      Text(o.title, {.style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white}}))};
  if (!o.headingBadge.empty()) title.push_back(nopayDirectBadge(o.headingBadge));
  heading.push_back(Expanded(Row(std::move(title), {.spacing = 8})));
  if (o.locked && !o.applying)
    heading.push_back(Icon(Icons::lock, {.size = 16, .color = nopay_palette::muted}));
  heading.push_back(std::move(control));

  Widgets rows{Row(std::move(heading), {.spacing = 10})};
  if (!o.text.empty())
    rows.push_back(
        Text(o.text, {.style = {.size = 13, .color = nopay_palette::muted, .height = 1.35}}));
  if (o.applying && !o.applyingText.empty())
    rows.push_back(Text(o.applyingText, {.key = Key(o.key.value() + "-applying"),
                                         .style = {.size = 12, .color = nopay_tones::lightGreen}}));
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
  return Container(
      {.key = std::move(o.key),
       .padding = EdgeInsets::all(14),
       .decoration =
           BoxDecoration{.color = kNopayDirectFill,
                         .border = {1, nopay_tones::lightGreen.withOpacity(o.value ? 0.5 : 0.2)},
                         .radius = BorderRadius::circular(14)},
       .child = Column(std::move(rows),
                       {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 8})});
}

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
       .icon = nopay_icons::routeFork});
}

}  // namespace quelvo
