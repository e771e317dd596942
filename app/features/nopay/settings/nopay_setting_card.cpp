/*
 * Builds the shared pieces of a setting card from what the caller passes in. Nothing is kept
 * between calls, so whether a setting is on or applying must come in afresh with each build. The
 * switch and the applying line both derive their keys from the card's key.
 */
#include "features/nopay/settings/nopay_setting_card.h"

#include <utility>

#include "features/nopay/nopay_palette.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

Widget NopaySettingCard(NopaySettingCardOptions o) {
  return Container(
      {.key = std::move(o.key),
       .padding = EdgeInsets::all(14),
       .decoration =
           BoxDecoration{
               .color = o.fill, .border = {1, o.border}, .radius = BorderRadius::circular(14)},
       .child = Column(std::move(o.rows),
                       {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 8})});
}

// The tone keeps its hue and only its opacity moves: 0.5 when on, 0.2 when off.
Color nopaySettingBorder(Color tone, bool on) { return tone.withOpacity(on ? 0.5 : 0.2); }

Widget NopaySettingSwitch(const Key& card, const std::string& label, bool applying, bool value,
                          std::function<void(bool)> onChanged, Color tone) {
  // No Switch is built while applying, so onChanged is dropped and a second change cannot start
  // from here.
  if (applying) {
    return Semantics({.label = label,
                      .value = std::string("…"),
                      .child = Spinner({.thickness = 2, .size = 20})});
  }
  // A card keyed "x" gives its switch the key "x-switch".
  return Switch({.key = Key(card.value() + "-switch"),
                 .value = value,
                 .onChanged = std::move(onChanged),
                 .activeColor = tone,
                 .label = label});
}

Widget NopaySettingApplying(const Key& card, const std::string& text, Color tone) {
  return Text(text, {.key = Key(card.value() + "-applying"), .style = {.size = 12, .color = tone}});
}

Widget nopaySettingTitle(const std::string& text) {
  return Text(text, {.style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white}});
}

Widget nopaySettingText(const std::string& text) {
  return Text(text, {.style = {.size = 13, .color = nopay_palette::muted, .height = 1.35}});
}

}  // namespace quelvo
