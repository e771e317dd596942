/*
 * Builds the informational rows of the settings page from an ActiveService, and opens the pages
 * some of them lead to. The functions keep no state of their own: they read a process-wide table
 * of replaceable calls, the page registry and the cached service list. Rows that have nothing to
 * show return an empty Widget, which the caller has to expect. The restart texts and colours
 * depend on the RestartUi value, with the cooldown as an extra input for one of them.
 */
#include "pages/settings/server_settings_panels.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "localization/translations.h"
#include "models/service_flag_code.h"
#include "models/service_location_label.h"
#include "models/wire_name_table.h"
#include "pages/change_location/change_location_page.h"
#include "pages/settings/server_operation_seams.h"
#include "pages/settings/sharing_page.h"
#include "services/my_api/share_load_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/vpn_restart/vpn_restart.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/signal_colors.h"
#include "widgets/speed_limit/speed_limit_texts.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"
#include "widgets/vpn_tier_badge.h"

namespace quelvo {
namespace {

constexpr Color kGuestTint = Color::argb(0xFFD3BFFF);

// The status line's text keys, in the order RestartUi declares its members.
constexpr MemberNames<10> kRestartStatusKeys{
    "restart_vpn_in_progress",     "restart_vpn_slow",          "restart_vpn_done",
    "restart_vpn_failed",          "restart_vpn_reboot_failed", "restart_vpn_too_soon",
    "restart_vpn_other_operation", "restart_vpn_not_ready",     "restart_vpn_unavailable",
    "restart_vpn_unreachable"};

Task<DataOrFailure<ShareLoad>> shareLoad(std::string id) {
  return ShareLoadApi::getServiceShareLoad(std::move(id));
}

// One colour gives both the faint fill and the stronger border, so a caller changes the look of a
// panel by its tint alone.
Widget tinted(Widget child, Color tint, Key key = {}) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = tint.withOpacity(0.12),
                                   .border = {.width = 1, .color = tint.withOpacity(0.35)},
                                   .radius = BorderRadius::circular(14)},
       .child = std::move(child)});
}

}  // namespace

// The first two defaults answer with nothing, while the share load default makes the real API
// call. With the defaults in place GuestBanner therefore shows no speed limit note.
ServerSettingsPanelSeams::ServerSettingsPanelSeams()
    : incomingSpeedLimit("IncomingSpeedLimits::of",
                         [](int64_t, std::string) { return std::optional<SpeedLimitValue>(); }),
      shareLoadCard("ShareLoadCard", [](ShareLoad, std::function<void()>) { return Widget(); }),
      getServiceShareLoad("MyAPI::getServiceShareLoad", shareLoad) {}

// The callers here fetch the table at each use instead of keeping the reference, since
// resetForTest renews the instance behind it.
ServerSettingsPanelSeams& serverSettingsPanelSeams() {
  return processInstance<ServerSettingsPanelSeams>();
}

void ServerSettingsPanelSeams::resetForTest() { renewProcessInstance<ServerSettingsPanelSeams>(); }

Widget GuestBanner(BuildContext& context, const ActiveService& service) {
  BuildContext* at = &context;
  // A missing owner and an empty one are treated alike: the hint then names the general shared
  // badge text in place of the owner.
  const std::string owner =
      service.sharedBy && !service.sharedBy->empty() ? *service.sharedBy : tr("shared_badge");
  Widgets column{
      tinted(Row({Icon(app_icons::people, {.size = 22, .color = kGuestTint}), SizedBox(10, 0),
                  Expanded(Text(tr("shared_service_settings_hint", {{"owner", owner}}),
                                {.style = {.size = 14, .color = Colors::white, .height = 1.35}}))}),
             kGuestTint, Key("guest-banner"))};
  if (auto limit = serverSettingsPanelSeams().incomingSpeedLimit(service.shareId, service.id)) {
    column.push_back(SizedBox(0, 10));
    column.push_back(ReceivedSpeedLimitNote(*limit, false, Key("guest-speed-limit")));
  }
  if (pages().has(kSharingPageRoute)) {
    column.push_back(SizedBox(0, 10));
    // The callback holds a bare pointer to the context, so the context must outlive the button.
    column.push_back(
        OutlinedButton({.key = Key("guest-open-sharing"),
                        .label = tr("sharing_leave"),
                        .onPressed = [at] { openSharingPage(*at, {.incoming = true}); },
                        .height = 48,
                        .expand = true}));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min});
}

// The callback captures the service pointer by value, so a tap later on opens the share page for
// the service this row was built with. The context is again held as a bare pointer and must
// outlive the row.
Widget ShareVpnRow(BuildContext& context, ActiveServicePtr service) {
  if (!pages().has(kShareVpnPageRoute)) return Widget();
  BuildContext* at = &context;
  return Pressable(
      {.key = Key("open-share-vpn"),
       .onPressed =
           [at, service] {
             // The page is started without waiting for it, and its result is not used here.
             spawn(pages().open(*at, kShareVpnPageRoute, ShareVpnPageArgs{service}),
                   "share vpn page");
           },
       .child =
           tinted(Row({Icon(app_icons::groupAdd, {.size = 22, .color = app_colors::muted}),
                       SizedBox(12, 0),
                       Expanded(Text(tr("share_vpn"), {.style = {.size = 15,
                                                                 .weight = FontWeight::semiBold,
                                                                 .color = Colors::white}})),
                       Icon(Icons::chevronRight, {.size = 22, .color = app_colors::muted})}),
                  app_colors::muted)});
}

// The arguments keep their defaults except for the free entry placement, so no service is named.
void buyMoreVpn(BuildContext& context) {
  ChangeLocationArgs args;
  args.freeEntryPlacement = "hidden";
  spawn(pages().open(context, kBuyMoreVpnRoute, args), "buy more vpn");
}

// company changes the headline alone; the value and the smaller second line are the same in both
// cases. GuestBanner passes false, which words the limit as the owner's.
Widget ReceivedSpeedLimitNote(const SpeedLimitValue& limit, bool company, Key key) {
  const std::string value = speedLimitValueText(limit);
  return tinted(
      Row({Icon(app_icons::speed, {.size = 22, .color = kGuestTint}), SizedBox(10, 0),
           Expanded(Column(
               {Text(tr(company ? "speed_limit_company_limited" : "speed_limit_owner_limited",
                        {{"value", value}}),
                     {.style =
                          {.size = 14, .weight = FontWeight::semiBold, .color = Colors::white}}),
                SizedBox(0, 4),
                Text(tr("speed_limit_kestrix_only"),
                     {.style = {.size = 12, .color = app_colors::muted, .height = 1.3}})},
               {.crossAxisAlignment = CrossAxisAlignment::start,
                .mainAxisSize = MainAxisSize::min}))}),
      kGuestTint, std::move(key));
}

// An external server shows its address, or its location when the address is missing or empty. The
// key is "ipv4" in both cases, so finding it does not prove that an address is shown.
Widget ServerPlaceLine(const ActiveService& s) {
  if (s.isExternal()) {
    const std::string text = s.ipv4 && !s.ipv4->empty() ? *s.ipv4 : s.location;
    return BodyTitleText({.key = Key("ipv4"), .text = text, .fontSize = 32});
  }
  const ServiceLocationLabel label = serviceLocationLabel(s, Translations::language());
  std::string place = label.name;
  // The city is added only when there is one: a name "Germany" with the city "Berlin" reads
  // "Germany · Berlin", and without a city just "Germany".
  if (label.city && !label.city->empty()) place += " · " + *label.city;
  return Row(
      {ServicePlaceFlag({.countryCode = serviceFlagCode(s), .name = s.location, .size = 28}),
       SizedBox(10, 0),
       Flexible(
           Text(place,
                {.style = {.size = 18, .weight = FontWeight::semiBold, .color = Colors::white}}))},
      {.key = Key("server-settings-place"),
       .mainAxisAlignment = MainAxisAlignment::center,
       .mainAxisSize = MainAxisSize::min});
}

// The countdown needs both the tooSoon state and a known cooldown. A cooldown of 0 still counts as
// known and is formatted; without one, tooSoon falls through to its fixed text in the table.
std::string restartStatusText(RestartUi ui, const std::optional<int64_t>& cooldownSeconds) {
  if (ui == RestartUi::tooSoon && cooldownSeconds)
    return tr("restart_vpn_too_soon_countdown",
              {{"time", formatChangeIpCountdown(*cooldownSeconds)}});
  // The lookup goes by position: tooSoon is the sixth member and takes the sixth key,
  // "restart_vpn_too_soon". A member inserted into RestartUi without a key at the same place would
  // shift the texts after it.
  const std::string_view key = memberName(kRestartStatusKeys, ui, "");
  return key.empty() ? std::string() : tr(key);
}

Color restartStatusColor(RestartUi ui) {
  switch (ui) {
    case RestartUi::done:
      return signal_colors::softSuccess;
    case RestartUi::failed:
    case RestartUi::rebootFailed:
    case RestartUi::unavailable:
    case RestartUi::unreachable:
      return app_colors::errorText;
    // Covers running, slow, tooSoon, otherOperation and notReady, which are shown as neutral
    // states and not as errors. A member added to RestartUi also lands here unless it gets its own
    // case.
    default:
      return app_colors::muted;
  }
}

Widget ExternalBadgeRow(const ActiveService& service) {
  return Center(Container({.key = Key("server-settings-external-badge"),
                           .child = VpnTierBadge::forService(service, true)}));
}

// The key sits on the column, so it covers the badge and its hint together.
Widget SharedBadgeRow(const ActiveService& service) {
  return Column(
      {Center(VpnTierBadge::forService(service, true)), SizedBox(0, 6),
       Text(tr("vpn_group_shared_hint"),
            {.style = {.size = 13, .color = app_colors::muted}, .align = TextAlign::center})},
      {.key = Key("server-settings-shared-badge"),
       .crossAxisAlignment = CrossAxisAlignment::center,
       .mainAxisSize = MainAxisSize::min});
}

// The link is stored on the entry and not on the exit, so the cached list is searched for an entry
// that points back here. For the service "57", a cached automatic entry whose paired exit id is 57
// gives true. An entry itself is turned away at once.
bool autoPairExitWithEntryRow(const ActiveService& service) {
  if (service.isRuAutoPairEntry) return false;
  const std::optional<ActiveServiceList> cached =
      ActiveServicesCacheService::lastKnownForCurrentAccount();
  // With nothing cached for the current account the answer is false, the same as when no entry is
  // found.
  if (!cached) return false;
  for (const ActiveServicePtr& s : *cached) {
    // Ids differ in type: the paired id is a number and service.id is text, so the number is
    // converted before comparing. Null list items are skipped.
    if (s && s->isRuAutoPairEntry && s->pairedExitServiceId &&
        std::to_string(*s->pairedExitServiceId) == service.id)
      return true;
  }
  return false;
}

Widget ServerSplitExitPanel(BuildContext& context, const ActiveService& service,
                            std::vector<SplitExitStep> steps) {
  // The fields of splitExit are read below, so a service without one has to leave here.
  if (!service.splitExit) return Widget();
  const auto& cached = ActiveServicesCacheService::lastKnown();
  // Without a cached list the lookup runs over an empty one, and the panel is still built. The
  // conditional yields a temporary list that lasts until the end of this statement, which is why
  // the result is kept as a service pointer and not as a reference into the list.
  const ActiveServicePtr via =
      splitExitService(cached ? *cached : ActiveServiceList{}, service.splitExit->via);
  return SplitExitStatusPanel({.placeName = splitExitPlaceName(context, via),
                               .serviceId = service.id,
                               .othersExit = service.splitExit->othersExit,
                               .steps = std::move(steps)});
}

}  // namespace quelvo
