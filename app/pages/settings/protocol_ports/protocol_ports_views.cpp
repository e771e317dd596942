#include "pages/settings/protocol_ports/protocol_ports_views.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "features/protocol_ports/protocol_ports_elements.h"
#include "localization/translations.h"
#include "services/my_api/kestrix_api.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/notice_impression.h"

namespace quelvo::ports_view {
namespace {

using namespace ports_ui;

struct BannerLook {
  const char* key;
  std::optional<IconData> icon;  // none: a spinner
  Color color;
  std::string title;
  std::string body;
  std::optional<double> progress;
};

Widget banner(BannerLook b) {
  Widget lead = b.icon
                    ? Icon(*b.icon, {.size = 22, .color = b.color})
                    : SizedBox(22, 22, Spinner({.color = b.color, .thickness = 2.5, .size = 22}));
  Widgets text = {Text(b.title, {.style = PP::t(15, {.weight = FontWeight::bold})}), SizedBox(0, 4),
                  Text(b.body, {.style = PP::t(13, {.color = kSecondary})})};
  if (b.progress) {
    text.push_back(SizedBox(0, 10));
    text.push_back(ProgressBar({.key = Key("ports-applying-progress"),
                                .value = *b.progress,
                                .color = b.color,
                                .trackColor = b.color.withAlpha(0.18),
                                .thickness = 4}));
  }
  Widget card = Container(
      {.key = Key(b.key),
       .padding = EdgeInsets::all(16),
       .decoration =
           BoxDecoration{.color = b.color.withAlpha(0.08),
                         .border = BorderSide{.width = 1, .color = b.color.withAlpha(0.4)},
                         .radius = BorderRadius::circular(16)},
       .child =
           Row({lead, SizedBox(12, 0),
                Expanded(Column(std::move(text), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min}))},
               {.crossAxisAlignment = CrossAxisAlignment::start})});
  const std::string severity = b.color == kRed ? "error" : b.color == kAmber ? "warning" : "info";
  return NoticeImpression({.reason = "protocol_ports_status",
                           .severity = severity,
                           .presentation = "banner",
                           .identity = nlohmann::json::array({b.title, b.body}).dump(),
                           .child = std::move(card)});
}

bool slotIsCustom(const ProtocolPorts& p, std::size_t i) {
  const PortSlot& slot = p.slots[i];
  if (slot.fixed) return false;
  return i >= p.defaults.size() || !(slot == p.defaults[i]);
}

Widget statusTag(const ProtocolRowArgs& a) {
  const ProtocolPorts& p = *a.protocol;
  const bool kestrix = p.kind == ProtocolKind::kestrix;
  if (a.applying) return Tag(tr("ports_applying_row"), kAmber, true, Key("row-tag"));
  if (kestrix && p.slots.size() == 1 && a.kestrixExtraSupported) {
    return Tag(tr("ports_kestrix_can_add"), kBlue, false, Key("row-tag"));
  }
  if (p.locked()) return Tag(tr("ports_locked"), kGrey, false, Key("row-tag"));
  if (p.isCustom() && !(kestrix && p.slots.size() >= 2)) {
    return Tag(tr("ports_custom"), kBlue, false, Key("row-tag"));
  }
  return Widget();
}

}  // namespace

double applyingProgress(int polls, int maxPolls) {
  const double share = maxPolls > 0 ? static_cast<double>(polls) / maxPolls : 0.0;
  return std::clamp(share, 0.06, 0.95);
}

Widget StatusBanner(ApplyStatus status, int polls, int maxPolls, bool reconnected) {
  switch (status) {
    case ApplyStatus::applying:
      return banner({"ports-applying", std::nullopt, kAmber, tr("ports_applying"),
                     tr("ports_applying_body"), applyingProgress(polls, maxPolls)});
    case ApplyStatus::done:
      return banner({"ports-done", icons::checkCircle, kGreen, tr("ports_done_title"),
                     tr(reconnected ? "ports_done_body" : "ports_done_body_live"), std::nullopt});
    case ApplyStatus::slow:
      return banner({"ports-slow", app_icons::clock, kBlue, tr("ports_slow_title"),
                     tr("ports_slow_body"), std::nullopt});
    case ApplyStatus::idle:
      break;
  }
  return Widget();
}

Widget IntroCard(int customCount) {
  const bool custom = customCount > 0;
  Widget status =
      Row({Icon(custom ? app_icons::tune : icons::check,
                {.size = 16, .color = custom ? kBlue : kGreen}),
           SizedBox(8, 0),
           Expanded(Text(custom ? tr("ports_n_custom", {{"n", std::to_string(customCount)}})
                                : tr("ports_all_default"),
                         {.key = Key("ports-intro-status"),
                          .style = PP::t(13, {.color = custom ? kBlue : kGreen,
                                              .weight = FontWeight::semiBold})}))});
  return Card(
      {.key = Key("ports-intro"),
       .icon = app_icons::hub,
       .title = tr("ports_intro_title"),
       .child = Column({Text(tr("ports_intro_body"), {.style = PP::t(13, {.color = kSecondary})}),
                        SizedBox(0, 10), status},
                       {.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min})});
}

Widget Section(const std::string& title, Widgets rows) {
  Widgets separated;
  for (Widget& row : rows) {
    if (!separated.empty()) separated.push_back(Divider({.space = 1, .color = kCardBorder}));
    separated.push_back(std::move(row));
  }
  return Column(
      {Padding(EdgeInsets::only(4, 0, 4, 8),
               Text(title, {.style = PP::t(12, {.color = kSecondary, .weight = FontWeight::bold}),
                            .upperCase = true})),
       Container(
           {.decoration = BoxDecoration{.color = kCardFill,
                                        .border = BorderSide{.width = 1, .color = kCardBorder},
                                        .radius = BorderRadius::circular(16)},
            .clip = true,
            .child =
                Column(std::move(separated), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min})})},
      {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
}

Widget ProtocolRow(ProtocolRowArgs a) {
  const ProtocolPorts& p = *a.protocol;
  const std::string wire(wireKey(p.kind));
  Widgets title = {
      Flexible(Text(std::string(displayName(p.kind)),
                    {.style = PP::t(15, {.weight = FontWeight::bold}), .maxLines = 1}))};
  if (a.pending) {
    title.push_back(SizedBox(6, 0));
    title.push_back(SizedBox({.key = Key("pending-dot-" + wire), .child = Dot()}));
  }
  Widgets pills;
  for (std::size_t i = 0; i < p.slots.size(); ++i) {
    pills.push_back(PortPill(p.slots[i], slotIsCustom(p, i), false));
  }
  if (p.kind == ProtocolKind::kestrix) {
    if (!KestrixApi::isKestrixOnlyPort22(a.serviceId)) {
      for (int port : KestrixApi::getKestrixActiveFallbackPorts(a.serviceId)) {
        const bool taken = std::any_of(p.slots.begin(), p.slots.end(),
                                       [&](const PortSlot& s) { return s.port == port; });
        if (taken) continue;
        pills.push_back(PortPill(PortSlot{.port = port, .end = port}, false, false,
                                 Key("pool-pill-" + std::to_string(port))));
      }
    } else {
      pills.push_back(Tag(tr("ports_kestrix_only22_tag"), kAmber, false, Key("only22-tag")));
    }
  }
  if (Widget tag = statusTag(a)) pills.push_back(Padding(EdgeInsets::only(2, 3, 0, 0), tag));
  Widget info =
      Column({Row(std::move(title)), SizedBox(0, 2),
              Text(tr(descriptionKey(p.kind)), {.style = PP::t(12.5, {.color = kSecondary}),
                                                .maxLines = 1,
                                                .overflow = TextOverflow::ellipsis}),
              SizedBox(0, 8), Wrap(std::move(pills), {.spacing = 6, .runSpacing = 6})},
             {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
  const bool tappable = static_cast<bool>(a.onTap);
  Widget row = Padding(
      EdgeInsets::all(14),
      Row({ProtocolBadge(p.kind, 44), SizedBox(12, 0), Expanded(std::move(info)), SizedBox(8, 0),
           Icon(icons::chevron,
                {.size = 22, .color = tappable ? kSecondary : kGrey.withAlpha(0.4)})}));
  return Pressable({.key = Key("proto-" + wire),
                    .onPressed = std::move(a.onTap),
                    .focusRadius = 16,
                    .label = std::string(displayName(p.kind)),
                    .child = std::move(row)});
}

Widget PendingBar(std::size_t count, std::function<void()> onApply) {
  return Container(
      {.key = Key("pending-bar"),
       .padding = EdgeInsets::only(16, 12, 12, 12),
       .decoration =
           BoxDecoration{.color = Color::rgb(0x16254A),
                         .border = BorderSide{.width = 1, .color = kAmber.withAlpha(0.5)},
                         .radius = BorderRadius::circular(18),
                         .shadows = {BoxShadow{
                             .color = Color::argb(0x66000000), .offset = {0, 6}, .blur = 18}}},
       .child = Row({Dot(), SizedBox(10, 0),
                     Expanded(Column(
                         {Text(tr("ports_pending_n", {{"n", std::to_string(count)}}),
                               {.style = PP::t(14, {.weight = FontWeight::bold})}),
                          Text(tr("ports_pending_hint"), {.style = PP::t(12, {.color = kSecondary}),
                                                          .maxLines = 1,
                                                          .overflow = TextOverflow::ellipsis})},
                         {.crossAxisAlignment = CrossAxisAlignment::start,
                          .mainAxisSize = MainAxisSize::min})),
                     SizedBox(10, 0),
                     PrimaryButton({.key = Key("apply"),
                                    .label = tr("ports_apply"),
                                    .onPressed = std::move(onApply),
                                    .compact = true})})});
}

}  // namespace quelvo::ports_view
