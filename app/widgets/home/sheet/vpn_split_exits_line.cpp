/*
 * Draws the split line of a service: a chip, then either one flag with its country's name or a few
 * flags with a "+N" for the rest. VpnSplitBadgeRow measures the texts at the current text scale
 * and passes the widths to vpnSplitRowLayout, which decides by arithmetic alone what fits. The
 * gaps and mark sizes in that arithmetic repeat those used when drawing, so a change to one must
 * be made in the other.
 */
#include "widgets/home/sheet/vpn_split_exits_line.h"

#include <algorithm>
#include <cmath>

#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/home/sheet/sheet_style.h"
#include "widgets/inherited.h"
#include "widgets/paragraph.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr uint32_t kChipGreen = 0xFF78D6A2;
constexpr uint32_t kChipFill = 0xFF143A2E;
constexpr double kMarkSize = 18;
constexpr double kFlagPitch = 21;  // a flag and its gap

TextStyle chipStyle() { return sheetText(Color::argb(kChipGreen), 11, FontWeight::semiBold); }
TextStyle countryStyle() {
  return sheetText(Color::argb(sheet_colors::kGreyBlue), 12.5, FontWeight::medium);
}
TextStyle plusStyle() {
  return sheetText(Color::argb(sheet_colors::kGreyBlue), 12.5, FontWeight::medium);
}

std::string countryOf(const SplitExit& exit) {
  auto l = exit.label(Translations::language());
  return l ? l->name : std::string();
}

}  // namespace

Widget VpnSplitChip() {
  return Container(
      {.key = Key("vpn-tag-split"),
       .padding = EdgeInsets::symmetric(7, 3),
       .decoration = BoxDecoration{.color = Color::argb(kChipFill), .stadium = true},
       .child =
           Row({Icon(app_icons::altRoute, {.size = 12, .color = Color::argb(kChipGreen)}),
                SizedBox(4, 0),
                Flexible(Text(
                    tr("split_tunneling_chip"),
                    {.style = chipStyle(), .maxLines = 1, .overflow = TextOverflow::ellipsis}))},
               {.mainAxisSize = MainAxisSize::min})});
}

Widget VpnSplitExitMark(const SplitExit& exit, Key key) {
  // Direct is tested first because such an exit has no country to show; the badge row even builds
  // one with a null first member, which must not reach the flag and label lookups below.
  if (exit.direct)
    return SizedBox(
        {.key = std::move(key),
         .width = kMarkSize,
         .height = kMarkSize,
         .child = Icon(Icons::public_,
                       {.size = kMarkSize, .color = Color::argb(sheet_colors::kGreyBlue)})});
  return ServicePlaceFlag({.key = std::move(key),
                           .countryCode = exit.flagCode(),
                           .name = countryOf(exit),
                           .size = kMarkSize});
}

VpnSplitRowLayout vpnSplitRowLayout(const std::optional<SplitExits>& exits, double width,
                                    double chipWidth, double countryWidth, double plusWidth) {
  const auto single = exits ? exits->singleCountry() : std::nullopt;
  const bool direct = single ? exits->hasDirect() : false;
  const int rowSize = exits ? static_cast<int>(exits->rowExits().size()) : 0;
  const bool finite = std::isfinite(width);
  // The sum follows the drawn row: chip, gap 6, mark 18, gap 5, name, then 21 for a direct mark
  // (gap 3 plus 18), with 2 to spare. A chip of 80 and a name of 50 need 161, or 182 with the
  // direct mark. An unbounded width skips this form and uses flags.
  if (single && finite &&
      chipWidth + 6 + kMarkSize + 5 + countryWidth + (direct ? 21 : 0) + 2 <= width)
    return {true, 0, 0};
  int n = 4;
  if (finite) {
    // The chip is charged at most 60% of the width, since it is flexible in the row, and space for
    // "+N" is set aside even if none is shown. Width 160, chip 80 and plus 16 leave 160 - 80 - 6 -
    // 20 = 54, so two flags; five exits then give two flags and +3. The clamp keeps one flag even
    // when there is no room.
    const double room = width - std::min(chipWidth, 0.6 * width) - 6 - (plusWidth + 4);
    n = std::clamp(static_cast<int>(std::floor(room / kFlagPitch)), 1, 4);
  }
  const int shown = std::min(n, rowSize);
  return {false, shown, rowSize - shown};
}

Widget VpnSplitBadgeRow(std::optional<SplitExits> exits, bool centered) {
  return LayoutBuilder([exits = std::move(exits), centered](BuildContext& context,
                                                            const Constraints& c) {
    const double scale = mediaOf(context).textScale;
    const auto single = exits ? exits->singleCountry() : std::nullopt;
    const auto row = exits ? exits->rowExits() : std::vector<SplitExit>{};
    const std::string country = single ? countryOf(*single) : std::string();
    // The 30 covers the chip's parts besides its text: padding of 7 on both sides, the 12 icon and
    // the gap of 4.
    const double chip = measureTextWidth(tr("split_tunneling_chip"), chipStyle(), scale) + 30;
    const double countryWidth = measureTextWidth(country, countryStyle(), scale);
    // Measured with the full exit count, which is never below the number finally drawn; that
    // number is known only after the layout, which needs this width first.
    const double plusWidth = measureTextWidth("+" + std::to_string(row.size()), plusStyle(), scale);
    const auto layout = vpnSplitRowLayout(exits, c.maxWidth, chip, countryWidth, plusWidth);

    Widgets items{Flexible(VpnSplitChip())};
    if (layout.singleCountry) {
      items.push_back(SizedBox(6, 0));
      items.push_back(VpnSplitExitMark(*single, Key("vpn-split-flag-0")));
      items.push_back(SizedBox(5, 0));
      items.push_back(
          Text(country, {.key = Key("vpn-split-country"), .style = countryStyle(), .maxLines = 1}));
      if (exits->hasDirect()) {
        items.push_back(SizedBox(3, 0));
        items.push_back(VpnSplitExitMark(SplitExit{nullptr, true}, Key("vpn-split-direct")));
      }
    } else if (layout.flags > 0) {
      items.push_back(SizedBox(6, 0));
      for (int i = 0; i < layout.flags; ++i) {
        if (i > 0) items.push_back(SizedBox(3, 0));
        items.push_back(VpnSplitExitMark(row[static_cast<size_t>(i)],
                                         Key("vpn-split-flag-" + std::to_string(i))));
      }
    }
    if (layout.more > 0) {
      items.push_back(SizedBox(4, 0));
      items.push_back(
          Text("+" + std::to_string(layout.more),
               {.key = Key("vpn-split-more"),
                .style = sheetText(Color::argb(sheet_colors::kGreyBlue), 12, FontWeight::semiBold),
                .maxLines = 1}));
    }
    return Padding(EdgeInsets::only(0, 6, 0, 0),
                   Align({.alignment = centered ? Alignment::center() : Alignment::centerLeft(),
                          .widthFactor = std::isfinite(c.maxWidth) ? std::optional<double>() : 1.0,
                          .child = Row(items, {.key = Key("vpn-split-badge-row"),
                                               .mainAxisSize = MainAxisSize::min})}));
  });
}

}  // namespace quelvo
