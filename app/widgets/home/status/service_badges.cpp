/*
 * Builds small stateless badges, banners and captions from app colours and translated text, plus
 * one stateful line for a share's speed limit. That line has no data of its own: it reads the
 * functions and the notifier held in the process-wide sharedSpeedLimitSeams(), so those have to be
 * filled in before it can show anything. The service caption is split in two, a plain function
 * that picks text, colour and key, and a widget that draws the result.
 */
#include "widgets/home/status/service_badges.h"

#include "localization/translations.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/inherited.h"
#include "widgets/notice_impression.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class SpeedLimitLineState;

class SharedVpnSpeedLimitLine : public StatefulOf<SharedVpnSpeedLimitLine, SpeedLimitLineState> {
 public:
  SharedVpnSpeedLimitLine(int64_t shareId, std::string serviceId)
      : shareId(shareId), serviceId(std::move(serviceId)) {}
  int64_t shareId;
  std::string serviceId;
};

constexpr Color kBadgeFill = Color::rgb(0x1A2F4A), kBadgeBorder = Color::rgb(0x30466B),
                kKestrixFill = Color::rgb(0x1E3A66), kKestrixBorder = Color::rgb(0x3D63A8),
                kKestrixText = Color::rgb(0xBFD4FF), kKestrixCompactFill = Color::rgb(0x1B2F52),
                kCaptionWarn = Color::rgb(0xFFBAAA), kServiceBadgesSpeedIcon = Color::rgb(0xD3BFFF),
                kSpeedText = Color::rgb(0xAFC4E8);

// Keeps no copy of the limit. It asks for a refresh when the line is first mounted and afterwards
// relies on the changed notifier to look the limit up again.
class SpeedLimitLineState : public quelvo::State<SharedVpnSpeedLimitLine> {
 public:
  void initState() override {
    // The refresh function may be unset, and calling an empty std::function throws, hence the
    // test. A share id of 0 or below stands for no share and asks for nothing.
    if (widget().shareId > 0 && sharedSpeedLimitSeams().refresh) sharedSpeedLimitSeams().refresh();
  }
  Widget build(BuildContext&) override {
    // Both values are copied into the builder, which runs again on each change without going
    // through this build().
    const int64_t share = widget().shareId;
    const std::string id = widget().serviceId;
    return ListenableBuilder(sharedSpeedLimitSeams().changed, [share, id](BuildContext&) {
      auto& seams = sharedSpeedLimitSeams();
      // The lookup happens inside the builder, so every notification reads the current text.
      // Without a share or a lookup function the result is the same as for a share without a
      // limit.
      const auto limit = share > 0 && seams.of ? seams.of(share, id) : std::nullopt;
      // The empty box sits inside the listener, so the line can still appear when a later change
      // brings a limit.
      if (!limit) return SizedBox(0, 0);
      return Padding(EdgeInsets::only(48, 2, 0, 2),
                     Row({Icon(app_icons::speed, {.size = 14, .color = kServiceBadgesSpeedIcon}),
                          Flexible(Text(tr("speed_limit_owner_limited", {{"value", *limit}}),
                                        {.key = Key("shared-vpn-speed-limit-" + id),
                                         .style = {.size = 11.5, .color = kSpeedText},
                                         .maxLines = 1,
                                         .overflow = TextOverflow::ellipsis}))},
                         {.mainAxisSize = MainAxisSize::min, .spacing = 6}));
    });
  }
};

// The colours of a stadium badge and the gap between its icon and its text.
struct IconBadgeLook {
  Color fill;
  Color border;
  Color ink;  // the icon's and the text's
  double gap;
};

// Shared by the badges that have an icon. The look's ink replaces whatever colour the caller's
// style carries, so the icon and the text can't drift apart.
Widget iconStadiumBadge(Key key, IconData icon, std::string text, TextStyle style,
                        IconBadgeLook look) {
  style.color = look.ink;
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::symmetric(8, 2),
       .decoration = BoxDecoration{.color = look.fill, .border = {1, look.border}, .stadium = true},
       .child = Row({Icon(icon, {.size = 11, .color = look.ink}),
                     Text(std::move(text), {.style = std::move(style)})},
                    {.mainAxisSize = MainAxisSize::min, .spacing = look.gap})});
}

}  // namespace

Widget KillSwitchBlockedBanner() {
  return NoticeImpression(
      {.reason = "kill_switch_blocked",
       .severity = "error",
       .presentation = "banner",
       .screen = "HomePage",
       .child = Padding(EdgeInsets::symmetric(40, 0),
                        Row({Icon(app_icons::security, {.size = 18, .color = app_colors::errorRed}),
                             Flexible(Text(tr("kill_switch_blocked_indicator"),
                                           {.key = Key("kill-switch-blocked"),
                                            .style = {.size = 14, .color = app_colors::errorRed},
                                            .maxLines = 2,
                                            .overflow = TextOverflow::ellipsis}))},
                            {.mainAxisAlignment = MainAxisAlignment::center, .spacing = 8}))});
}

Widget NoIpv6Badge() {
  return iconStadiumBadge(
      Key("no-ipv6-badge"), app_icons::noWifi, tr("protocol_ipv6_unsupported_badge"),
      {.size = 10, .weight = FontWeight::semiBold},
      {.fill = kBadgeFill, .border = kBadgeBorder, .ink = app_colors::muted, .gap = 4});
}

Widget KestrixBadge(bool compact) {
  // The compact form has no icon and uses rounded corners instead of a stadium shape, so it is
  // built by hand and not through iconStadiumBadge.
  if (compact)
    return Container({.key = Key("kestrix-badge-compact"),
                      .padding = EdgeInsets::symmetric(6, 2),
                      .decoration = BoxDecoration{.color = kKestrixCompactFill,
                                                  .border = {1, kBadgeBorder},
                                                  .radius = BorderRadius::circular(6)},
                      .child = Text("KESTRIX", {.style = {.size = 9.5,
                                                          .weight = FontWeight::bold,
                                                          .color = app_colors::muted,
                                                          .letterSpacing = 0.4}})});
  return iconStadiumBadge(
      Key("kestrix-badge"), app_icons::bolt, "KESTRIX",
      {.size = 10, .weight = FontWeight::bold, .letterSpacing = 0.6},
      {.fill = kKestrixFill, .border = kKestrixBorder, .ink = kKestrixText, .gap = 3});
}

// The checks run from the most specific to the most general: a paid service shows its address, a
// blocked free tariff its reason, and a free tariff that is ready, or whose capabilities are
// absent, its limits. The key is filled in only for the two blocked cases.
ServiceCaption serviceConnectionCaption(const ActiveService& service,
                                        const std::optional<FreeCapabilitiesView>& caps) {
  if (!service.isFree()) {
    // An address that is present but empty counts as missing, so the caption is never blank for
    // that reason.
    const bool has = service.ipv4 && !service.ipv4->empty();
    return {has ? *service.ipv4 : tr("no_service_data"), brand::muted, ""};
  }
  if (caps && !caps->ready) {
    // Only the expired period has a short text of its own; any other reason shows the description
    // that came with the capabilities.
    if (caps->blockedReason == "free_period_expired")
      return {tr("free_home_ended_short"), kCaptionWarn, "free-caption-ended"};
    return {caps->blockedText, kCaptionWarn, "free-caption-paused"};
  }
  // The conditional yields a temporary optional holding a copy of the limits, and binding it to a
  // const reference keeps it alive until the function returns.
  const auto& limits = caps ? caps->limits : std::nullopt;
  if (!limits) return {tr("free_home_caption_plain"), app_colors::muted, ""};
  // The client count is passed twice: as a number it selects the plural form, as text it fills the
  // placeholder. An absent rate or count becomes 0 in both uses.
  std::string text = trPlural("free_home_caption", double(limits->maxClients.value_or(0)),
                              {{"rate", std::to_string(limits->rateMbps.value_or(0))},
                               {"clients", std::to_string(limits->maxClients.value_or(0))}});
  // The days are added only while the free period still matters: not after a paid unlock, and not
  // when the days left are unknown. With 5 days left and no period given, left is "5" and total
  // falls back to "30"; the plural form follows the total.
  if (!limits->freeUnlockedByPaid && limits->freeDaysLeft)
    text += " \xC2\xB7 " + trPlural("free_period_days_left",
                                    static_cast<double>(limits->periodDays.value_or(30)),
                                    {{"left", std::to_string(*limits->freeDaysLeft)},
                                     {"total", std::to_string(limits->periodDays.value_or(30))}});
  return {text, app_colors::muted, ""};
}

Widget ServiceConnectionCaption(const ActiveService& service,
                                const std::optional<FreeCapabilitiesView>& caps) {
  const ServiceCaption c = serviceConnectionCaption(service, caps);
  // Falls back to a common key when the caption brought none, so the text can be found by key in
  // every case.
  return Text(c.text, {.key = c.key.empty() ? Key("service-caption") : Key(c.key),
                       .style = {.size = 14, .color = c.color},
                       .align = TextAlign::center});
}

SharedSpeedLimitSeams& sharedSpeedLimitSeams() {
  // Created on first use and never deleted, so no destructor runs at exit and references to it
  // stay valid for the whole life of the process.
  static auto* seams = new SharedSpeedLimitSeams();
  return *seams;
}

Widget MakeSharedVpnSpeedLimitLine(int64_t shareId, std::string serviceId) {
  return make<SharedVpnSpeedLimitLine>(shareId, std::move(serviceId));
}

Widget PrimaryAppBar(PrimaryAppBarOptions o) {
  // The fields are copied out because the builder runs after this function has returned and its
  // options are gone.
  auto leading = o.leading;
  auto actions = o.actions;
  auto bg = o.background;
  auto onTap = o.onTap;
  return Builder(
      [leading, actions, bg, onTap](BuildContext& c) {
        // The Expanded slot takes all the width left over and so pushes the actions to the far
        // end. It stays in the row without a leading widget too, or the actions would slide to the
        // start.
        Widgets row{SizedBox(8, 0), Expanded(Align({.alignment = Alignment::centerLeft(),
                                                    .child = leading ? leading : SizedBox(0, 0)}))};
        for (const auto& a : actions) row.push_back(a);
        // The top inset is added outside the fixed height: with an inset of 24 the bar is 24 + 56
        // = 80 tall, and the background also covers the inset.
        return GestureDetector(
            {.onTap = onTap,
             .child = Container(
                 {.padding = EdgeInsets::only(16, mediaOf(c).padding.top, 16, 0),
                  .color = bg,
                  .child = SizedBox({.height = kPrimaryAppBarHeight, .child = Row(row)})})});
      },
      o.key.empty() ? Key("primary-app-bar") : o.key);
}

}  // namespace quelvo
