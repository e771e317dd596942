/*
 * Turns a group of services into one header row. vpnGroupHeaderTexts picks the title and detail by
 * the group's kind, and VpnGroupHeader styles them by the same kind, adding an icon disc in front
 * and possibly a count behind. The guest and corporate texts depend on the services in the group,
 * the other three on the kind alone.
 */
#include "widgets/home/sheet/vpn_group_header.h"

#include "localization/translations.h"
#include "models/lenient_text.h"
#include "widgets/basic.h"
#include "widgets/home/sheet/sheet_style.h"
#include "widgets/home/sheet/vpn_list_business.h"
#include "widgets/icon_mark.h"
#include "widgets/text.h"
#include "widgets/vpn_tier_badge.h"

namespace quelvo {
namespace {

constexpr uint32_t kLightBlueGrey = 0xFFC9D6EE;

}  // namespace

VpnGroupHeaderTexts vpnGroupHeaderTexts(const VpnListGroup& group) {
  switch (group.kind) {
    case VpnGroupKind::personal:
      return {"PERSONAL", tr("vpn_group_personal_hint")};
    case VpnGroupKind::shared:
      return {"SHARED", tr("vpn_group_shared_hint")};
    case VpnGroupKind::free:
      return {"FREE", tr("vpn_group_free_hint")};
    case VpnGroupKind::guest: {
      std::string sharer;
      // The first service names the sharer for the whole group; front() needs the check for an
      // empty list.
      if (!group.services.empty()) sharer = trimText(group.services.front()->sharedBy.value_or(""));
      return {tr("shared_group_title"), sharer};
    }
    case VpnGroupKind::corporate:
      // Leaves the switch for the corporate title after it. An empty group gets an empty company
      // there.
      break;
  }
  return {tr("vpn_group_corporate_title", {{"company", vpnListCompany(group.services)}}), ""};
}

Widget VpnGroupHeader(const VpnListGroup& group) {
  const auto look = vpnKindLook(group.kind);
  const auto texts = vpnGroupHeaderTexts(group);
  // The three kinds with fixed capital titles take the kind's colour, a smaller size and wider
  // spacing; guest and corporate titles are translated text in a neutral colour.
  const bool loud = group.kind == VpnGroupKind::personal || group.kind == VpnGroupKind::shared ||
                    group.kind == VpnGroupKind::free;
  TextStyle title = loud ? sheetText(look.color, 11.5, FontWeight::bold)
                         : sheetText(Color::argb(kLightBlueGrey), 12.5, FontWeight::bold);
  title.letterSpacing = loud ? 1.0 : 0.1;
  std::vector<TextSpan> spans{{texts.title, title}};
  if (!texts.detail.empty()) {
    // A guest detail is the sharer's name, set off by spaces and the kind's colour; other details
    // follow a middle dot in grey.
    if (group.kind == VpnGroupKind::guest)
      spans.push_back({"  " + texts.detail, sheetText(look.color, 12, FontWeight::semiBold)});
    else
      spans.push_back(
          {"  \u00B7  " + texts.detail, sheetText(Color::argb(sheet_colors::kGreyBlue), 12)});
  }
  Widgets row{IconMark(24, {.color = look.color.withOpacity(0.14), .circle = true},
                       Icon(look.icon, {.size = 14, .color = look.color})),
              SizedBox(8, 0),
              Expanded(RichText(spans, {.maxLines = 1, .overflow = TextOverflow::ellipsis}))};
  // Expanded above takes the spare width, which puts the count at the row's right end.
  if (group.services.size() > 1)
    row.push_back(
        Text(std::to_string(group.services.size()),
             {.key = Key("vpn-group-count-" + group.key),
              .style = sheetText(Color::argb(sheet_colors::kGreyBlue), 12, FontWeight::bold)}));
  return Padding(EdgeInsets::only(16, 14, 16, 4),
                 Row(row, {.key = Key("vpn-group-header-" + group.key)}));
}

}  // namespace quelvo
