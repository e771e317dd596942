/*
 * Builds the card from the options alone and keeps no state. The switch position, whether it can
 * be operated, the hint and the confirmation row are derived from the flags passed in, so the
 * caller has to build the card again to change what it shows.
 */
#include "features/nopay/settings/screens/nopay_ipv6_card.h"

#include <utility>

#include "features/nopay/nopay_palette.h"
#include "features/nopay/settings/nopay_setting_card.h"
#include "localization/translations.h"
#include "pages/settings/ip_family_section.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

namespace {}  // namespace

Widget NopayIpv6Card(NopayIpv6CardOptions o) {
  // An enabled setting still shows as off when the running profile has no IPv6: enabled and
  // profileWithoutIpv6 both true give false here.
  const bool on = o.known && o.available && o.enabled && !o.profileWithoutIpv6;
  std::function<void(bool)> change;
  // The callback stays empty while the setting is unknown, unavailable or disabled; busy does not
  // empty it and goes to the tile separately.
  if (o.known && o.available && !o.disabled) change = std::move(o.onChanged);
  std::optional<std::string> hint;
  if (o.known && !o.available) hint = tr("ip_family_ipv6_unavailable_hint");
  Widgets rows{
      nopaySettingTitle(tr("ip_family_title")),
      nopaySettingText(tr("ip_family_description")),
      IpFamilyTile({.key = Key(o.key.value() + "-tile"),
                    .label = "IPv6",
                    .value = on,
                    .onChanged = std::move(change),
                    .busy = o.busy,
                    .hint = hint}),
  };
  // No value means no confirmation row, while a held false still adds one, with the "off" text.
  if (o.applied)
    rows.push_back(
        Row({Icon(Icons::checkCircle, {.size = 16, .color = nopay_palette::lightGreen}),
             Flexible(Text(tr(*o.applied ? "ip_family_applied_on" : "ip_family_applied_off",
                              {{"family", "IPv6"}}),
                           {.key = Key(o.key.value() + "-applied"),
                            .style = {.size = 13, .color = nopay_palette::lightGreen}}))},
            {.spacing = 6}));
  // The key is moved last because the tile and confirmation keys above are built from its value.
  return NopaySettingCard({.key = std::move(o.key),
                           .border = Colors::white.withOpacity(0.08),
                           .rows = std::move(rows)});
}

}  // namespace quelvo
