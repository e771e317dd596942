/*
 * Builds the widgets that show one service: its place, tag chips, meta text, connection dot and
 * gear, and the tile that stacks them into a list row. The functions keep no state between calls;
 * what to draw arrives as labels and flags, and presses leave through the callbacks handed in.
 * VpnRouteTile wraps its options in a keyed VpnRouteTileWidget, whose build calls the smaller
 * builders from top to bottom. Builders with nothing to show return a box of zero size, so a
 * caller can add their result without asking first.
 */
#include "widgets/home/sheet/vpn_route_tile.h"

#include "localization/translations.h"
#include "utils/app_asset.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/home/sheet/sheet_style.h"
#include "widgets/home/sheet/vpn_split_exits_line.h"
#include "widgets/inherited.h"
#include "widgets/paragraph.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// Shared by the checkmark and the empty ring, so the text beside them does not shift when the
// selection changes.
constexpr double kMarkerSize = 22;
constexpr double kGearSize = 44;

// The title is the flexible part of the row: a long name gives way while the flag and the badge
// keep their width. The badge and the gap before it are added together, so a place without a badge
// ends at its title.
Widget placeLine(const VpnPlace& place, bool large, const std::optional<VpnTierBadgeLook>& badge) {
  const double flag = large ? 22 : 18;
  Widgets row{
      ServicePlaceFlag({.countryCode = place.countryCode, .name = place.country, .size = flag}),
      SizedBox(8, 0),
      Flexible(
          Text(place.title(), {.style = large ? sheetText(Colors::white, 15.5, FontWeight::bold)
                                              : sheetText(Color::argb(sheet_colors::kPlace), 13.5,
                                                          FontWeight::semiBold)}))};
  if (badge) {
    row.push_back(SizedBox(8, 0));
    row.push_back(VpnTierBadge::build(*badge, large));
  }
  return Row(row, {.mainAxisSize = MainAxisSize::min});
}

}  // namespace

Widget VpnRouteLines(const VpnRouteLabels& labels, bool large) {
  return placeLine(labels.exit, large, labels.tierBadge);
}

Widget VpnTagChip(const VpnTag& tag, std::function<void()> onPressed) {
  // The key has one holder at a time: the container of a plain chip, or the Pressable around it
  // when there is a callback. With both keyed alike, a lookup by tag kind would find two widgets.
  Widget chip =
      Container({.key = onPressed ? Key() : Key("vpn-tag-" + tag.kind),
                 .padding = EdgeInsets::symmetric(7, 2),
                 .decoration = BoxDecoration{.color = tag.color.withOpacity(0.12),
                                             .radius = BorderRadius::circular(6)},
                 .child = Text(tag.text, {.style = sheetText(tag.color, 11, FontWeight::bold),
                                          .maxLines = 1,
                                          .overflow = TextOverflow::ellipsis})});
  if (!onPressed) return chip;
  return Pressable({.key = Key("vpn-tag-" + tag.kind),
                    .onPressed = std::move(onPressed),
                    .focusRadius = 6,
                    .label = tag.text,
                    .child = std::move(chip)});
}

Widget VpnTagsWrap(const std::vector<VpnTag>& tags) {
  // Returning before the Padding matters: an empty Wrap inside it would still leave a gap of 6 px.
  if (tags.empty()) return SizedBox(0, 0);
  Widgets chips;
  for (const auto& t : tags) chips.push_back(VpnTagChip(t));
  return Padding(EdgeInsets::only(0, 6, 0, 0), Wrap(chips, {.spacing = 6, .runSpacing = 4}));
}

// The marks are U+2068 and U+2069. They let each item take its direction from its own text, so a
// right-to-left label cannot reorder the date or address next to it. Two items A and B give
// isolated A, separator, isolated B; an empty list gives an empty string.
std::string vpnMetaJoined(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += kMetaSeparator;
    out += "\u2068" + items[i] + "\u2069";
  }
  return out;
}

// It is all or nothing: items are never packed two to a line. If three items joined measure 240, a
// width of 250 gives one line and a width of 200 gives three. A single item is returned without
// measuring and without isolate marks.
std::vector<std::string> vpnMetaLines(const std::vector<std::string>& items, double width,
                                      const std::function<double(const std::string&)>& measure) {
  if (items.empty()) return {};
  if (items.size() == 1) return items;
  const std::string joined = vpnMetaJoined(items);
  if (measure(joined) <= width) return {joined};
  return items;
}

Widget VpnMeta(std::vector<std::string> items, bool centered) {
  if (items.empty()) return SizedBox(0, 0);
  // The choice between one line and several needs the real width, which is known only during
  // layout, hence the LayoutBuilder. The items move into its closure, so they outlive this call.
  return Padding(
      EdgeInsets::only(0, 6, 0, 0), LayoutBuilder([items = std::move(items), centered](
                                                      BuildContext& context, const Constraints& c) {
        const TextStyle style = sheetText(Color::argb(sheet_colors::kMeta), 12);
        // Measuring must use the style and text scale the lines are drawn with; otherwise enlarged
        // text would be judged to fit and then run past the width.
        const double scale = mediaOf(context).textScale;
        const auto lines = vpnMetaLines(items, c.maxWidth, [&](const std::string& t) {
          return measureTextWidth(t, style, scale);
        });
        const TextAlign align = centered ? TextAlign::center : TextAlign::start;
        Widgets texts;
        for (const auto& l : lines) texts.push_back(Text(l, {.style = style, .align = align}));
        if (texts.size() == 1) return texts.front();
        return Column(texts, {.crossAxisAlignment =
                                  centered ? CrossAxisAlignment::center : CrossAxisAlignment::start,
                              .mainAxisSize = MainAxisSize::min});
      }));
}

// Connected wins over connecting when both flags are set, and with neither the dot reads as merely
// selected.
Widget VpnStateDot(VpnStateDotOptions o) {
  std::string text = tr("vpn_sheet_selected");
  Color color = Color::argb(sheet_colors::kBlue);
  if (o.connected) {
    text = tr("vpn_sheet_connected");
    color = Color::argb(sheet_colors::kGreen);
  } else if (o.connecting) {
    text = tr("vpn_sheet_connecting");
    color = Color::argb(sheet_colors::kAmber);
  }
  Widget label = Text(text, {.key = o.flexible ? Key("vpn-sheet-state-text") : Key(),
                             .style = sheetText(color, 12, FontWeight::bold),
                             .maxLines = 1,
                             .overflow = o.flexible ? TextOverflow::ellipsis : TextOverflow::clip});
  return Row({Container({.width = 7.0,
                         .height = 7.0,
                         .decoration = BoxDecoration{.color = color, .circle = true}}),
              SizedBox(6, 0), o.flexible ? Flexible(label) : label},
             {.key = o.key, .mainAxisSize = MainAxisSize::min});
}

// The press area is 44 px around an icon of 22 px, and a focus radius of half the side makes the
// focus outline a circle.
Widget VpnGearButton(std::function<void()> onPressed, const std::string& keyText) {
  return SizedBox(
      {.key = Key(keyText),
       .width = kGearSize,
       .height = kGearSize,
       .child = Pressable(
           {.onPressed = std::move(onPressed),
            .focusRadius = kGearSize / 2,
            .label = tr("vpn_sheet_settings"),
            .tooltip = tr("vpn_sheet_settings"),
            .child = Center(Image({.asset = appAsset("assets/images/buttons/home/settings.png"),
                                   .width = 22.0,
                                   .height = 22.0}))})});
}

Widget VpnRouteTileWidget::build(BuildContext&) const {
  const auto& l = o.labels;
  Widget marker = o.selected
                      ? Image({.key = Key("location-tile-selected"),
                               .asset = appAsset("assets/images/buttons/checkmark_fill.png"),
                               .width = kMarkerSize,
                               .height = kMarkerSize})
                      : Container({.key = Key("location-tile-unselected"),
                                   .width = kMarkerSize,
                                   .height = kMarkerSize,
                                   .decoration = BoxDecoration{
                                       .border = {1.5, Color::argb(0xFF3A4E75)}, .circle = true}});
  Widgets column{VpnRouteLines(l, false)};
  // The split tag gets a badge row of its own here, so the loop below keeps it out of the chips;
  // otherwise it would show twice.
  if (l.hasTag("split")) column.push_back(VpnSplitBadgeRow(l.route.splitExits, false));
  std::vector<VpnTag> others;
  for (const auto& t : l.tags)
    if (t.kind != "split") others.push_back(t);
  column.push_back(VpnTagsWrap(others));
  column.push_back(VpnMeta(l.meta(false)));
  for (const auto& n : o.notices) column.push_back(Padding(EdgeInsets::only(0, 6, 0, 0), n));
  for (const auto& f : o.footers) column.push_back(f);

  // The route must carry a service, since its id is read without a check. The id goes into the
  // gear's key to tell the gears of different rows apart.
  const std::string id = l.route.service->id;
  // The gear stays outside the pressable row: inside it a screen reader would fold it away. The
  // tile is one group named by its place, so its gear says whose settings it opens.
  Widget row = Row({Padding(EdgeInsets::only(0, 2, 0, 0), marker), SizedBox(12, 0),
                    Expanded(Column(column, {.crossAxisAlignment = CrossAxisAlignment::start,
                                             .mainAxisSize = MainAxisSize::min}))},
                   {.crossAxisAlignment = CrossAxisAlignment::start});
  Widget tile = Row(
      {Expanded(Pressable({.onPressed = o.onTap,
                           .focusRadius = 12,
                           .child = Padding(EdgeInsets::only(16, 10, 0, 10), row)})),
       Padding(EdgeInsets::only(0, 10, 6, 10), VpnGearButton(o.onGear, "vpn-route-gear-" + id))},
      {.crossAxisAlignment = CrossAxisAlignment::start});
  // The divider's indent of 50 is the tile's left padding of 16, the marker's 22 and the gap of
  // 12, so the line starts under the text. Changing one of those means changing the indent too.
  return Column(
      {Semantics({.role = SemanticsRole::group, .label = l.exit.title(), .child = tile}),
       Divider({.space = 1,
                .indent = 50,
                .endIndent = 16,
                .color = Color::argb(sheet_colors::kDivider)})},
      {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
}

Widget VpnRouteTile(VpnRouteTileOptions options) {
  // The key is built before the options are moved. Written inside the call, it could be evaluated
  // after the move and read an emptied service pointer.
  Key key("vpn-route-tile-" + options.labels.route.service->id);
  return widgetWithOptions<VpnRouteTileWidget>(std::move(options), std::move(key));
}

}  // namespace quelvo
