/*
 * Lays out an invite's tariffs as a grid of tiles, with a sentence below that sums up the selected
 * one. The picker keeps no selection of its own: options, selection and the busy flag arrive in
 * the arguments, a tap only calls onSelect, and the caller has to build the picker again with the
 * new selection for it to show. Wire names serve both for conversion and for building translation
 * and widget keys, while the names people read come from inviteTariffName.
 */
#include "widgets/referral/invite_tariff_picker.h"

#include <algorithm>

#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "widgets/animation.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/builders.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// These names also end up in keys: "shared" gives the text key "invite_tariff_shared_line" and the
// tile key "invite-tariff-shared", so renaming one affects those too.
constexpr MemberNames<4> kInviteTariffWireNames{"personal", "shared", "choice", "free"};
constexpr double kInviteTariffGap = 8;
constexpr double kInviteTariffTileHeight = 118;
constexpr double kInviteTariffRadius = 12;
constexpr Duration kInviteTariffLook{160};
constexpr Color kInviteTariffSelectedFill = Color::argb(0x33A78BFA);
constexpr Color kInviteTariffGrey = Color::argb(0xFF6B7A99);
constexpr Color kInviteTariffAmber = Color::argb(0xFFF2C94C);
constexpr Color kInviteTariffSummaryFill = Color::argb(0x1F4C8DFF);
constexpr Color kInviteTariffSummaryIcon = Color::argb(0xFF7FB2FF);

IconData inviteTariffIcon(InviteTariff t) {
  switch (t) {
    case InviteTariff::personal:
      return app_icons::server;  // dns: a server
    case InviteTariff::shared:
      return app_icons::group;  // group
    case InviteTariff::choice:
      return app_icons::tune;  // tune: sliders
    case InviteTariff::free:
      return app_icons::bolt;  // bolt
  }
  // Reached only by a value outside the enumerators, as the switch returns for each of them.
  return app_icons::server;
}

Widget inviteTariffBadge(const std::string& text, Color color) {
  return Container(
      {.padding = EdgeInsets::symmetric(2, 6),
       .decoration =
           BoxDecoration{.color = color.withOpacity(0.16), .radius = BorderRadius::circular(8)},
       .child = Text(text, {.style = {.size = 10.0, .weight = FontWeight::bold, .color = color},
                            .maxLines = 1})});
}

// Builds a tile's bottom line. Where there is nothing to say it returns an empty box 16 high
// instead of no widget, so the line keeps its place in the tile.
Widget inviteTariffPriceLine(const InviteTariffOption& o) {
  const TextStyle base{.size = 12.5, .color = app_colors::mutedSoft};
  if (o.tariff == InviteTariff::free) {
    if (!o.available) return SizedBox(0, 16);
    return Text(
        tr("free_no_payment"),
        {.style = {.size = 12.5, .weight = FontWeight::bold, .color = app_colors::sheetText},
         .maxLines = 1});
  }
  // A promo price counts only while the tariff is available. With price "10" and promo "8", an
  // available tile shows 8 in violet and an unavailable one shows 10 in grey.
  const bool promo = o.available && o.promoPrice;
  const std::optional<std::string>& shown = promo ? o.promoPrice : o.price;
  if (!shown) return SizedBox(0, 16);
  const Color color = !o.available ? kInviteTariffGrey : promo ? app_colors::violet : Colors::white;
  std::vector<TextSpan> spans;
  // Choice covers both the personal and the shared plan, so its price is introduced as a starting
  // price.
  if (o.tariff == InviteTariff::choice) spans.push_back({tr("invite_tariff_from") + " ", base});
  spans.push_back({*shown, {.size = 13.5, .weight = FontWeight::bold, .color = color}});
  return RichText(spans, {.maxLines = 1, .overflow = TextOverflow::ellipsis});
}

Widget inviteTariffTile(const InviteTariffOption& o, const InviteTariffPickerArgs& a,
                        double width) {
  // An unavailable tariff is never drawn as selected, even when the arguments name it as the
  // selection.
  const bool selected = o.tariff == a.selected && o.available;
  const std::string name = inviteTariffName(o.tariff);
  const Color iconColor = !o.available ? kInviteTariffGrey
                          : selected   ? app_colors::violet
                                       : app_colors::sheetText;
  Widgets top{Icon(inviteTariffIcon(o.tariff), {.size = 22, .color = iconColor}), Spacer()};
  // The corner holds at most one mark, and the order decides which: "soon" goes before
  // "unavailable", and the check mark appears only when neither applies.
  if (o.soon) {
    top.push_back(inviteTariffBadge(tr("invite_tariff_soon"), kInviteTariffAmber));
  } else if (!o.available) {
    top.push_back(inviteTariffBadge(tr("invite_tariff_unavailable"), kInviteTariffGrey));
  } else if (selected) {
    top.push_back(
        Icon(Icons::checkCircle,
             {.key = Key("invite-tariff-check"), .size = 18, .color = app_colors::violet}));
  }
  const std::string wire = inviteTariffWireName(o.tariff);
  // The fixed height keeps tiles in a row level whatever their texts; the description takes the
  // space left over and is cut after two lines. A change of selection animates colour and border
  // over 160 ms.
  Widget box = AnimatedContainer(
      {.duration = kInviteTariffLook,
       .width = width,
       .height = kInviteTariffTileHeight,
       .decoration =
           BoxDecoration{.color = selected ? kInviteTariffSelectedFill : app_colors::sheetCard,
                         .border = {selected ? 1.4 : 1.0,
                                    selected ? app_colors::violet : app_colors::sheetBorder},
                         .radius = BorderRadius::circular(kInviteTariffRadius)},
       .padding = EdgeInsets::all(10),
       .child = Column(
           {Row(top), SizedBox(0, 6),
            Text(name, {.style = {.size = 13.5,
                                  .weight = FontWeight::bold,
                                  .color = o.available ? app_colors::sheetText : kInviteTariffGrey},
                        .maxLines = 1,
                        .overflow = TextOverflow::ellipsis}),
            SizedBox(0, 2),
            Expanded(Text(tr("invite_tariff_" + wire + "_line"),
                          {.style = {.size = 11.0, .color = app_colors::mutedSoft},
                           .maxLines = 2,
                           .overflow = TextOverflow::ellipsis})),
            inviteTariffPriceLine(o)},
           {.crossAxisAlignment = CrossAxisAlignment::stretch})});
  // Stays empty for an unavailable tariff, while busy or without onSelect, so such a tile has
  // nothing to run. The handler copies onSelect and the tariff, because the references o and a
  // need not last until the tap.
  std::function<void()> onTap;
  if (o.available && !a.busy && a.onSelect) {
    // A selected tile stays focusable but does nothing.
    onTap = selected ? std::function<void()>([] {})
                     : std::function<void()>([select = a.onSelect, t = o.tariff] { select(t); });
  }
  return MakeTvFocusable({.key = Key("invite-tariff-" + wire),
                          .child = std::move(box),
                          .onTap = std::move(onTap),
                          .radius = kInviteTariffRadius,
                          .semanticLabel = name});
}

}  // namespace

std::string inviteTariffWireName(InviteTariff t) {
  return std::string(memberName(kInviteTariffWireNames, t, "personal"));
}

// No fallback is passed here, unlike in the two functions that turn a tariff into text, so an
// unknown name is not silently taken for personal.
std::optional<InviteTariff> inviteTariffFromWire(const std::string& name) {
  return memberNamed<InviteTariff>(kInviteTariffWireNames, name);
}

std::string inviteTariffLogName(InviteTariff t) {
  return memberText("InviteTariff", kInviteTariffWireNames, t, "personal");
}

// Only the choice tariff has a translated name; the other plan names are the same in each
// language.
std::string inviteTariffName(InviteTariff t) {
  switch (t) {
    case InviteTariff::personal:
      return "PERSONAL";
    case InviteTariff::shared:
      return "SHARED";
    case InviteTariff::choice:
      return tr("invite_tariff_choice");
    case InviteTariff::free:
      return "FREE";
  }
  return "PERSONAL";
}

// The limit itself belongs to the wide layout: 600 gives four columns, 599 gives two.
int inviteTariffColumns(double width) { return width >= 600 ? 4 : 2; }

std::optional<std::string> inviteTariffSummary(const InviteTariffPickerArgs& a) {
  const auto it = std::find_if(a.options.begin(), a.options.end(),
                               [&](const InviteTariffOption& o) { return o.tariff == a.selected; });
  // A selection that is not among the options has no sentence, and the picker then leaves out the
  // summary box.
  if (it == a.options.end()) return std::nullopt;
  const bool promo = it->promoPrice.has_value();
  const std::optional<std::string> price = promo ? it->promoPrice : it->price;
  const bool choice = it->tariff == InviteTariff::choice;
  // The first match wins. A missing price goes before all else, and choice with a promo must be
  // tested before choice alone: a choice with only a regular price gets
  // "invite_tariff_sum_choice".
  const char* key = !price            ? "invite_tariff_sum_noprice"
                    : choice && promo ? "invite_tariff_sum_choice_promo"
                    : choice          ? "invite_tariff_sum_choice"
                    : promo           ? "invite_tariff_sum_promo"
                                      : "invite_tariff_sum";
  // All three values are passed whichever key was chosen; the price is empty only with the
  // "noprice" key. Choice is spelled out as both plans here instead of by its translated name.
  return tr(key,
            {{"tariff", choice ? std::string("PERSONAL / SHARED") : inviteTariffName(it->tariff)},
             {"price", price.value_or("")},
             {"percent", std::to_string(a.percent)}});
}

Widget InviteTariffPicker(InviteTariffPickerArgs args) {
  // The layout builder in this list holds its own copy of args, since it can run after this
  // function has returned.
  Widgets rows{
      Text(tr("invite_tariff_title"),
           {.style = {.size = 15.0, .weight = FontWeight::bold, .color = app_colors::sheetText}}),
      SizedBox(0, 4),
      Text(tr("invite_tariff_hint"), {.style = {.size = 12.0, .color = app_colors::mutedSoft}}),
      SizedBox(0, 10), LayoutBuilder([args](BuildContext&, const Constraints& constraints) {
        const int columns = inviteTariffColumns(constraints.maxWidth);
        // Shares out what the gaps leave: a width of 600 has four columns and three gaps of 8, so
        // each tile gets (600 - 24) / 4 = 144; a width of 360 gives (360 - 8) / 2 = 176. The lower
        // bound of 0 covers a width smaller than the gaps, which would make the result negative.
        const double width =
            std::max(0.0, (constraints.maxWidth - (columns - 1) * kInviteTariffGap) / columns);
        Widgets tiles;
        for (const auto& o : args.options) tiles.push_back(inviteTariffTile(o, args, width));
        return Wrap(tiles, {.spacing = kInviteTariffGap, .runSpacing = kInviteTariffGap});
      })};
  // The gap above the summary is added together with it, so no empty space remains when there is
  // no sentence.
  if (auto sentence = inviteTariffSummary(args)) {
    rows.push_back(SizedBox(0, 10));
    rows.push_back(Container(
        {.padding = EdgeInsets::all(10),
         .decoration =
             BoxDecoration{.color = kInviteTariffSummaryFill, .radius = BorderRadius::circular(10)},
         .child = Row({Icon(app_icons::send, {.size = 18, .color = kInviteTariffSummaryIcon}),
                       SizedBox(8, 0),
                       Expanded(Text(*sentence, {.key = Key("invite-tariff-summary"),
                                                 .style = {.size = 12.5,
                                                           .color = app_colors::sheetText}}))})}));
  }
  return Column(rows, {.key = args.key,
                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min});
}

}  // namespace quelvo
