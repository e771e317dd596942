// The picking page's list of probed exits: the progress while the search runs, then the summary,
// the fastest rows and the full list in a sheet.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/flow_bc/nopay_kit_flag.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_picking_page.h"
#include "features/nopay/screens/nopay_picking_parts.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/basic.h"
#include "widgets/labelled_tap.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// Gives the rank used for sorting: 0 for an answer, 1 for a probe still open, 2 for a failure. The
// optional holds three cases, so it must be tested for a value before it is read.
int nopayProbeGroup(const NopayProbeRow& row) {
  if (!row.ok) return 1;
  return *row.ok ? 0 : 2;
}

// Keeps only the probes of kind single, in the engine's order. The rows, the totals and the
// progress are all based on this list, so other kinds are not counted anywhere in it.
std::vector<NopayProbeRow> nopaySingles(const NopayPickView& pick) {
  std::vector<NopayProbeRow> out;
  for (const auto& p : pick.probes)
    if (p.kind == "single") out.push_back(p);
  return out;
}

// One line for a probe, used at size 13 on the page and 14 in the sheet; the flag and the tick
// scale with the font size. Only the name may shrink, as it sits in Expanded, so the time stays
// readable beside a long place name.
Widget nopayProbeRowView(const NopayProbeRow& row, bool chosen, double fontSize) {
  Widgets parts{npFlag(row.place.country, fontSize + 3)};
  parts.push_back(Expanded(
      Text(row.place.label(), {.style = {.size = fontSize,
                                         .weight = chosen ? FontWeight::bold : FontWeight::regular,
                                         .color = chosen ? Colors::white : nopay_pick::kText},
                               .maxLines = 1,
                               .overflow = TextOverflow::ellipsis})));
  if (chosen)
    parts.push_back(
        Icon(Icons::checkCircle, {.size = fontSize + 2, .color = nopay_palette::green}));
  // The ellipsis stands for a probe without an answer yet. It is replaced by the time after a
  // success and by the no-answer text after a failure.
  std::string answer = "\u2026";
  Color answerColor = nopay_palette::muted;
  if (row.ok && *row.ok) {
    const int64_t ms = row.ms.value_or(0);
    answer = npTr("ms", {{"ms", std::to_string(ms)}});
    answerColor = nopayProbeTimeColor(ms);
  } else if (row.ok) {
    answer = npTr("pick_no_answer");
  }
  parts.push_back(Text(
      answer, {.style = {.size = fontSize, .weight = FontWeight::semiBold, .color = answerColor},
               .maxLines = 1}));
  return Container(
      {.padding = EdgeInsets::symmetric(0, 5), .child = Row(std::move(parts), {.spacing = 8})});
}

Widget nopayAllProbesSheet(const NopayPickView& pick) {
  const auto sorted = nopaySortedSingles(pick);
  Widgets rows{Text(npTr("pick_all_title", {{"n", std::to_string(sorted.size())}}),
                    {.style = {.size = 18, .weight = FontWeight::bold, .color = Colors::white}})};
  for (const auto& row : sorted) {
    // The same comparison as on the page, so the place in use is recognised in both lists; here it
    // also gets a blue frame.
    const bool chosen = pick.singlePlace && row.place == *pick.singlePlace;
    Widget view = nopayProbeRowView(row, chosen, 14);
    if (chosen)
      view = Container({.padding = EdgeInsets::symmetric(8, 0),
                        .decoration = BoxDecoration{.border = {1.5, nopay_palette::blue},
                                                    .radius = BorderRadius::circular(10)},
                        .child = view});
    rows.push_back(view);
  }
  return Container(
      {.key = Key("nopay-pick-all-sheet"),
       .padding = EdgeInsets::only(20, 4, 20, 20),
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 4})});
}

}  // namespace

Color nopayProbeTimeColor(int64_t ms) {
  return ms > 99 ? nopay_palette::orange : nopay_palette::green;
}

// The group is compared before the time, so a failed probe with 10 ms still comes after a pending
// one. An ok probe without a time counts as 2^30 ms, about twelve days, and lands at the end of
// the ok group. The sort is stable, so equal rows keep the engine's order and do not swap places
// between rebuilds.
std::vector<NopayProbeRow> nopaySortedSingles(const NopayPickView& pick) {
  auto out = nopaySingles(pick);
  std::stable_sort(out.begin(), out.end(), [](const NopayProbeRow& a, const NopayProbeRow& b) {
    const int ga = nopayProbeGroup(a);
    const int gb = nopayProbeGroup(b);
    if (ga != gb) return ga < gb;
    return a.ms.value_or(kNopayMissingMs) < b.ms.value_or(kNopayMissingMs);
  });
  return out;
}

// Returns at most four rows. With ok probes A 40, B 55, C 70, D 90 and E 120 and D chosen, the
// result is D, A, B, C; with no place chosen it is A, B, C.
std::vector<NopayProbeRow> nopayShownRows(const NopayPickView& pick) {
  const auto sorted = nopaySortedSingles(pick);
  std::vector<NopayProbeRow> out;
  if (pick.singlePlace) {
    // The chosen place is taken whatever its answer, so it stays visible even if its probe is open
    // or failed. The break keeps it to one row if the place occurs twice.
    for (const auto& row : sorted) {
      if (row.place == *pick.singlePlace) {
        out.push_back(row);
        break;
      }
    }
  }
  int others = 0;
  for (const auto& row : sorted) {
    if (others == 3) break;
    if (!row.ok || !*row.ok) continue;
    // Already placed at the top; without this skip an ok chosen place would be listed twice.
    if (pick.singlePlace && row.place == *pick.singlePlace) continue;
    out.push_back(row);
    ++others;
  }
  return out;
}

// Rounds to the nearest tenth in whole numbers: 1250 ms gives 1300 / 100 = 13 tenths, shown as 1
// and 3 around the decimal point, while 1249 ms gives 12. Negative input counts as zero.
std::string nopaySecondsText(int64_t ms) {
  const int64_t tenths = (std::max<int64_t>(ms, 0) + 50) / 100;
  return std::to_string(tenths / 10) + npTr("decimal_point") + std::to_string(tenths % 10);
}

Widget nopayProbeList(const NopayPickView& pick, std::function<void()> showAll) {
  const auto singles = nopaySingles(pick);
  if (singles.empty()) return Widget();
  const std::string total = std::to_string(singles.size());
  if (!pick.probesDone) {
    // Counts successes and failures alike, since both are answers; only probes with no result yet
    // are left out.
    int answered = 0;
    for (const auto& p : singles)
      if (p.ok) ++answered;
    return Text(
        npTr("pick_progress", {{"done", std::to_string(answered)}, {"total", total}}),
        {.key = Key("nopay-pick-progress"), .style = {.size = 13, .color = nopay_palette::muted}});
  }
  int ok = 0;
  for (const auto& p : singles)
    if (p.ok && *p.ok) ++ok;
  // The sentence with seconds needs both a success and a positive slowest time. With 9 of 12
  // answered and a slowest time of 1250 ms it receives 9, 12 and 1.3; otherwise the other text
  // gets only the two counts.
  const std::string summary =
      ok > 0 && pick.slowestMs > 0
          ? npTr("pick_answered", {{"ok", std::to_string(ok)},
                                   {"total", total},
                                   {"sec", nopaySecondsText(pick.slowestMs)}})
          : npTr("pick_none_answered", {{"ok", std::to_string(ok)}, {"total", total}});
  const Color chipColor = ok > 0 ? nopay_palette::green : nopay_palette::greyBlue;
  Widgets column{Align(
      {.alignment = Alignment::centerLeft(),
       .child =
           Container({.key = Key("nopay-pick-summary"),
                      .padding = EdgeInsets::symmetric(10, 4),
                      .decoration = BoxDecoration{.color = chipColor.withAlpha(0.14),
                                                  .border = {1, chipColor.withAlpha(0.5)},
                                                  .radius = BorderRadius::circular(999)},
                      .child = Text(summary, {.style = {.size = 12.5, .color = chipColor}})})})};
  const auto rows = nopayShownRows(pick);
  for (const auto& row : rows) {
    const bool chosen = pick.singlePlace && row.place == *pick.singlePlace;
    column.push_back(nopayProbeRowView(row, chosen, 13));
  }
  // The link appears only if the sheet has more to show. Three ok probes and nothing else fit on
  // the page, so there is no link; one further failed probe is enough to bring it up, with 4 as
  // its number.
  if (rows.size() < singles.size()) {
    const std::string label = npTr("pick_show_all", {{"n", total}});
    column.push_back(LabelledTap(Key("nopay-pick-show-all"), label, showAll,
                                 Text(label, {.style = {.size = 13,
                                                        .weight = FontWeight::semiBold,
                                                        .color = nopay_palette::blue}})));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 4});
}

// The pick is taken by value and copied into the builder, so the sheet can rebuild while it is
// open without depending on the caller's view. The sheet's result is dropped, as there is nothing
// to choose in it.
Task<void> showNopayAllProbes(BuildContext& context, NopayPickView pick) {
  Task<std::any> showing = showNopaySheetRaw(
      context, [pick](BuildContext&) { return nopayAllProbesSheet(pick); }, true, true);
  co_await showing;
}

}  // namespace quelvo
