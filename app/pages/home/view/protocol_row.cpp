/*
 * Renders the protocol choice in two shapes: a pill with a drop-down menu, and a TV row that only
 * opens something else through its callback. The menu is first computed as plain ProtocolMenuItem
 * values and then turned into widgets, so its order and flags can be checked without a UI. Entries
 * travel through the menu as wire names and are mapped back to the enum on selection. The pill's
 * width comes from a separate measurement that the owner passes in as maxWidth.
 */
#include "pages/home/view/protocol_row.h"

#include <algorithm>

#include "localization/translations.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/home/ring/ring_protocol_picker.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/menu.h"
#include "widgets/paragraph.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {
constexpr Color kPillFill = Color::argb(0x26FFFFFF);
}  // namespace

// The fixed parts add up to 106 px. A title of 90 and an item of 80 give 276, which is raised to
// the minimum of 284. The screen limit is applied last and therefore beats the minimum: on a 300
// px screen the result is 268.
double protocolPillWidth(double titleWidth, double itemWidth, double screenWidth) {
  const double w = titleWidth + 34 + 12 + 14 + itemWidth + 8 + 22 + 16;
  return std::min(std::max(w, kProtocolPillMinWidth), screenWidth - 32);
}

// Both the width measurement and the menu entries take their text from here, so a changed name
// stays in step with the measured width.
std::string protocolMenuText(VPNProtocolType protocol) {
  if (protocol == VPNProtocolType::quelvoKestrix) return "QuelvoVPN";
  return std::string(displayLabel(protocol));
}

Widget protocolLabel(VPNProtocolType protocol, TextStyle style, Widget trailing) {
  Widgets parts = {Text(protocolMenuText(protocol),
                        {.style = style, .maxLines = 1, .overflow = TextOverflow::ellipsis})};
  if (protocol == VPNProtocolType::quelvoKestrix) {
    parts.push_back(Padding(EdgeInsets::only(0, 3, 0, 0), KestrixBadge()));
  }
  // An empty Widget tests false, so a label without a trailing view gets no padded gap.
  if (trailing) parts.push_back(Padding(EdgeInsets::only(0, 3, 0, 0), std::move(trailing)));
  return Column(std::move(parts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                   .mainAxisSize = MainAxisSize::min});
}

// The sizes here must follow the ones drawn: 15 for the title in the pill's face and 14 for the
// menu labels. With no protocols the item width is 0 and the minimum width normally decides.
double measuredProtocolPillWidth(const std::string& title,
                                 const std::vector<VPNProtocolType>& protocols, double textScale,
                                 double screenWidth) {
  const TextStyle item{.family = std::string("Raleway"), .size = 14.0};
  const TextStyle head{.family = std::string("Raleway"), .size = 15.0};
  double widest = 0;
  for (auto p : protocols) {
    widest = std::max(widest, measureTextWidth(protocolMenuText(p), item, textScale));
  }
  return protocolPillWidth(measureTextWidth(title, head, textScale), widest, screenWidth);
}

// With A and B available, A the last leading one, and C to reinstall, the result is A, divider, B,
// disabled C. Reinstall entries get no divider of their own.
std::vector<ProtocolMenuItem> protocolMenuItems(const std::vector<VPNProtocolType>& available,
                                                const std::vector<VPNProtocolType>& reinstall,
                                                const std::set<std::string>& ipv6Unsupported) {
  std::vector<ProtocolMenuItem> items;
  // A line only between the leading protocols and the others: none under a lone premium entry.
  const auto lastLeading = VPNProtocolFactory::lastLeadingProtocol(available);
  auto entry = [&](VPNProtocolType p, bool enabled) {
    return ProtocolMenuItem{.protocol = p,
                            .text = protocolMenuText(p),
                            .kestrixBadge = p == VPNProtocolType::quelvoKestrix,
                            .noIpv6 = ipv6Unsupported.count(std::string(wireName(p))) > 0,
                            .enabled = enabled};
  };
  for (auto p : available) {
    items.push_back(entry(p, true));
    if (p == lastLeading) {
      // The divider is the item without a protocol; ProtocolPill tests exactly that before it
      // dereferences the protocol.
      items.push_back(ProtocolMenuItem{.enabled = false});
    }
  }
  for (auto p : reinstall) items.push_back(entry(p, false));
  return items;
}

Widget ProtocolPill(ProtocolPillOptions o) {
  const bool known =
      std::find(o.available.begin(), o.available.end(), o.selected) != o.available.end() ||
      std::find(o.reinstall.begin(), o.reinstall.end(), o.selected) != o.reinstall.end();
  // A selection found in neither list is shown as the first available protocol. With nothing
  // available the selection itself stays. This affects only the face and the selected mark; onPick
  // is not called for it.
  const VPNProtocolType current = known || o.available.empty() ? o.selected : o.available.front();
  std::vector<MenuEntry> entries;
  for (const auto& item : protocolMenuItems(o.available, o.reinstall, o.ipv6Unsupported)) {
    if (!item.protocol) {
      entries.push_back(MenuEntry::separator());
      continue;
    }
    // Only enabled entries can show the IPv6 badge; a reinstall entry has its own widget and
    // leaves noIpv6 unused.
    Widget child = item.enabled ? protocolLabel(*item.protocol, {.size = 14.0},
                                                item.noIpv6 ? NoIpv6Badge() : Widget())
                                : reinstallMenuItem(*item.protocol);
    entries.push_back(
        MenuEntry{.value = std::string(wireName(*item.protocol)),
                  .label = item.text,
                  .enabled = item.enabled,
                  .selected = *item.protocol == current,
                  .child = child,
                  .key = Key("protocol-item-" + std::string(wireName(*item.protocol)))});
  }
  Widget face = Container(
      {.height = 48,
       .padding = EdgeInsets::symmetric(16, 0),
       .decoration = BoxDecoration{.color = kPillFill,
                                   .border = {.width = 1, .color = app_colors::hairline},
                                   .stadium = true},
       .child = Row({Text(tr("vpn_protocol"), {.style = {.size = 15.0, .color = Colors::white}}),
                     Spacer(), selectedProtocolLabel(current),
                     Padding(EdgeInsets::only(8, 0, 0, 0),
                             Icon(Icons::expandMore, {.size = 22, .color = Colors::white}))})});
  auto pick = o.onPick;
  // A disabled pill is the dimmed face alone, with no menu button around it, so the entries built
  // above go unused.
  Widget pill = o.disabled ? Opacity(0.45, face)
                           : PopupMenuButton({.key = Key("home-protocol-menu"),
                                              .entries = std::move(entries),
                                              .onSelected =
                                                  [pick](const std::string& wire) {
                                                    // Turns the wire name back into its enum value by
                                                    // comparing it with every known type. A name that
                                                    // matches none picks nothing, and an unset onPick is
                                                    // tolerated.
                                                    for (auto p : allVPNProtocolTypes()) {
                                                      if (wireName(p) == wire && pick) pick(p);
                                                    }
                                                  },
                                              .width = std::min(o.maxWidth, 320.0),
                                              .child = face,
                                              .dismissLabel = tr("close")});
  // The press callback is attached outside the menu button, so a disabled pill carries it too. It
  // fires on tap down, ahead of any choice from the menu.
  auto press = o.onPress;
  return Center(ConstrainedBox({.key = Key("home-protocol-pill"),
                                .maxWidth = o.maxWidth,
                                .child = GestureDetector({.onTapDown =
                                                              [press](Offset) {
                                                                if (press) press();
                                                              },
                                                          .opaque = false,
                                                          .child = pill})}));
}

Widget TvProtocolRow(TvProtocolRowOptions o) {
  Widget row = Container(
      {.height = 52,
       .padding = EdgeInsets::symmetric(18, 0),
       .decoration = BoxDecoration{.color = kPillFill, .radius = BorderRadius::circular(14)},
       .child = Row({Text(tr("vpn_protocol"), {.style = {.size = 15.0, .color = Colors::white}}),
                     Expanded(Text(o.value, {.style = {.size = 15.0, .color = Colors::white},
                                             .maxLines = 1,
                                             .align = TextAlign::end})),
                     Icon(Icons::chevronRight, {.size = 22, .color = Colors::white})})});
  // Activated by the remote (Enter, Select) or a click; a disabled row takes neither.
  std::function<void()> open = o.disabled ? std::function<void()>() : o.onOpen;
  // Uses the same key as the desktop pill, so a lookup by key finds whichever of the two is on
  // screen.
  return Center(ConstrainedBox(
      {.key = Key("home-protocol-pill"),
       .maxWidth = 420,
       .child = make<TvFocusable>(TvFocusableOptions{.child = o.disabled ? Opacity(0.45, row) : row,
                                                     .onTap = std::move(open),
                                                     .radius = 14,
                                                     .semanticLabel = tr("vpn_protocol")})}));
}

}  // namespace quelvo
