#pragma once
// What the trial's setting cards share: their frame, their switch and their "applying" line.
#include <functional>
#include <string>

#include "features/nopay/nopay_palette.h"
#include "widgets/element.h"
#include "widgets/geometry.h"

namespace quelvo {

struct NopaySettingCardOptions {
  Key key;
  Color fill = nopay_palette::settingFill;
  Color border;
  Widgets rows;
};
// The rows at the full width inside the card's padding and rounded, bordered ground.
Widget NopaySettingCard(NopaySettingCardOptions options);

// A card's border in its tone: stronger while its setting is on.
Color nopaySettingBorder(Color tone, bool on);

// While the change applies, a spinner read as the setting; else its switch, keyed
// "<card key>-switch", that changes only through onChanged (none: it cannot change).
Widget NopaySettingSwitch(const Key& card, const std::string& label, bool applying, bool value,
                          std::function<void(bool)> onChanged, Color tone);

// The line under the card's text while its change applies, keyed "<card key>-applying".
Widget NopaySettingApplying(const Key& card, const std::string& text, Color tone);

// The card's title and its explaining text.
Widget nopaySettingTitle(const std::string& text);
Widget nopaySettingText(const std::string& text);

}  // namespace quelvo
