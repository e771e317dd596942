/*
 * Chooses an icon and a colour for each kind of service and builds the small tinted badge.
 * lookFor() maps a service to a badge look or to none, borrowing the shared and free looks from
 * vpnKindLook() so that they change together; forService() passes the result on to build(), which
 * also accepts a look directly.
 */
#include "widgets/vpn_tier_badge.h"

#include "widgets/app_icons.h"
#include "widgets/basic.h"

namespace quelvo {
namespace {
// The external look: the personal kind's colour with a server icon.
constexpr uint32_t kExternalBlue = 0xFF8FB1FF;
}  // namespace

VpnKindLook vpnKindLook(VpnGroupKind kind) {
  switch (kind) {
    case VpnGroupKind::personal:
      return {Icons::person, Color::argb(0xFF8FB1FF)};
    case VpnGroupKind::shared:
      return {app_icons::groups, Color::argb(0xFF7FD8C8)};
    case VpnGroupKind::corporate:
      return {app_icons::business, Color::argb(0xFFE9C46A)};
    case VpnGroupKind::guest:
      return {app_icons::people, Color::argb(0xFFD3BFFF)};
    case VpnGroupKind::free:
      // Leaves the switch for the return below, which also serves a value outside the listed
      // kinds.
      break;
  }
  return {Icons::public_, Color::argb(0xFF78D6A2)};
}

std::optional<VpnTierBadgeLook> VpnTierBadge::lookFor(const ActiveService& service) {
  // Tested before the tier, so an external service shows "EXTERNAL" whatever its tier says.
  if (service.isExternal())
    return VpnTierBadgeLook{"EXTERNAL", app_icons::server, Color::argb(kExternalBlue)};
  if (service.vpnTier == "shared") {
    const auto look = vpnKindLook(VpnGroupKind::shared);
    return VpnTierBadgeLook{"SHARED", look.icon, look.color};
  }
  if (service.vpnTier == "free") {
    const auto look = vpnKindLook(VpnGroupKind::free);
    return VpnTierBadgeLook{"FREE", look.icon, look.color};
  }
  // The tier is compared exactly, and any other value, an empty one included, gives no badge.
  return std::nullopt;
}

Widget VpnTierBadge::forService(const ActiveService& service, bool large) {
  const auto look = lookFor(service);
  // Without a look the caller gets a default-constructed Widget.
  return look ? build(*look, large) : Widget();
}

Widget VpnTierBadge::build(const VpnTierBadgeLook& look, bool large) {
  // Fill, border, icon and text all derive from the look's one colour, at 12% and 38% opacity for
  // the first two. The key depends on the text alone, so the large and small forms of a badge
  // share it.
  return Container(
      {.key = Key("vpn-tier-badge-" + look.text),
       .padding = large ? EdgeInsets::symmetric(9, 3.5) : EdgeInsets::symmetric(6, 1.5),
       .decoration = BoxDecoration{.color = look.color.withOpacity(0.12),
                                   .border = {0.8, look.color.withOpacity(0.38)},
                                   .radius = BorderRadius::circular(large ? 8 : 6)},
       .child = Row({Icon(look.icon, {.size = large ? 12.0 : 10.0, .color = look.color}),
                     Text(look.text, {.style = {.family = std::string("Raleway"),
                                                .size = large ? 11.0 : 9.5,
                                                .weight = FontWeight::bold,
                                                .color = look.color,
                                                .letterSpacing = 0.9},
                                      .maxLines = 1})},
                    {.mainAxisSize = MainAxisSize::min, .spacing = large ? 5.0 : 3.0})});
}

}  // namespace quelvo
