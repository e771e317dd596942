/*
 * Builds the visual pieces of the quiz as plain functions from values to widget trees. None of
 * them keeps state: selection, texts and tap handlers come from the page, and a change shows only
 * when the page builds the piece again with new values. The animated containers then move from the
 * old look to the new one over kCardAnimationMs. Most text goes through one helper that fixes the
 * line height and the ellipsis rule, and fixed keys mark the pieces that have a single place on
 * the page.
 */
#include "features/nopay/flow_b/nopay_quiz_page_parts.h"

#include <utility>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_kit.h"
#include "features/nopay/flow_bc/nopay_kit_flag.h"
#include "features/nopay/ui/nopay_card_look.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/labelled_tap.h"
#include "widgets/semantics.h"

namespace quelvo {

namespace {

using namespace nopay_quiz;

// Both variants measure 22, so switching the selection does not shift the text beside the mark.
Widget quizRadioMark(bool selected) {
  if (selected) {
    return IconMark(22, BoxDecoration{.color = nopay_palette::blue, .circle = true},
                    Icon(Icons::check, {.size = 15, .color = Colors::white}));
  }
  return Container(
      {.width = 22,
       .height = 22,
       .decoration = BoxDecoration{.border = {1.5, nopay_palette::border}, .circle = true}});
}

// A maxLines of 0 means no limit, and then no overflow rule is set either, so the text wraps in
// full. Any positive value cuts the text with an ellipsis after that many lines.
Widget quizText(const std::string& text, double size, Color color, FontWeight weight,
                int maxLines = 0) {
  TextOptions o{.style = {.size = size, .weight = weight, .color = color, .height = 1.3}};
  if (maxLines > 0) {
    o.maxLines = maxLines;
    o.overflow = TextOverflow::ellipsis;
  }
  return Text(text, std::move(o));
}

Widget quizArrow(bool muted) {
  return Icon(Icons::arrowForward,
              {.size = 16, .color = muted ? nopay_palette::border : nopay_palette::muted});
}

}  // namespace

// The card does not toggle itself: a tap only calls onTap, and the highlight changes once the
// caller builds it again with a different `selected`. That one flag drives the icon colour, the
// square's fill, the card's fill and border, and the radio mark, so these cannot disagree.
Widget NopayOptionCard(NopayOptionCardOptions o) {
  const bool selected = o.selected;
  // A given leading widget is used as it is; only the icon gets the selected or muted colour.
  // Either one ends up centred in the 44 by 44 square below.
  Widget square =
      o.leading ? o.leading
                : Icon(o.icon, {.size = 22,
                                .color = selected ? nopay_palette::blue : nopay_palette::muted});
  Widget box = AnimatedContainer(
      {.duration = Duration(kCardAnimationMs),
       .width = 44.0,
       .height = 44.0,
       .decoration = BoxDecoration{.color = selected ? nopay_palette::blue.withOpacity(0.18)
                                                     : Colors::white.withOpacity(0.05),
                                   .radius = BorderRadius::circular(12)},
       .alignment = Alignment::center(),
       .child = std::move(square)});
  // The title is Flexible so that a long one wraps to a second line and is then cut, leaving the
  // badge its room at the end of the row.
  Widgets titleRow{Flexible(quizText(o.title, 15.5, nopay_palette::text, FontWeight::semiBold, 2))};
  if (!o.badge.empty()) {
    titleRow.push_back(SizedBox(8, 0));
    titleRow.push_back(NopayBadge(o.badge));
  }
  Widgets texts{Row(std::move(titleRow))};
  // An empty subtitle is left out rather than added as an empty line, which would still take a
  // text line and the column's spacing of 3.
  if (!o.subtitle.empty())
    texts.push_back(quizText(o.subtitle, 13, nopay_palette::muted, FontWeight::regular));
  Widget content =
      Row({std::move(box),
           Expanded(Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 3})),
           quizRadioMark(selected)},
          {.spacing = 12});
  // Selection thickens the border from 1.0 to 1.6 as well as recolouring it, so the state does not
  // rest on colour alone.
  Widget card = AnimatedContainer(
      {.duration = Duration(kCardAnimationMs),
       .decoration =
           BoxDecoration{
               .color = selected ? nopay_palette::blue.withOpacity(0.10) : nopay_palette::surface,
               .border = {selected ? 1.6 : 1.0,
                          selected ? nopay_palette::blue : nopay_palette::border},
               .radius = BorderRadius::circular(16)},
       .padding = EdgeInsets::all(14),
       .child = std::move(content)});
  // The tap label joins title and badge with two spaces, so the badge is part of the name of the
  // element. The subtitle is not in it, and the selected state is passed separately.
  const std::string label = o.badge.empty() ? o.title : o.title + "  " + o.badge;
  return LabelledTap({.key = std::move(o.key),
                      .label = label,
                      .onTap = o.onTap,
                      .child = std::move(card),
                      .selected = selected});
}

// `index` counts from 0, while the spoken label counts from 1: total 4 and index 1 give four bars
// with the second one 28 wide, read as n = 2 of 4. An index outside 0 to total - 1 would leave
// every bar short.
Widget NopayQuizDots(int total, int index) {
  Widgets bars;
  for (int i = 0; i < total; ++i) {
    const bool current = i == index;
    bars.push_back(AnimatedContainer(
        {.duration = Duration(kCardAnimationMs),
         .width = current ? 28.0 : 10.0,
         .height = 6.0,
         .decoration = BoxDecoration{.color = current ? nopay_palette::blue : nopay_palette::border,
                                     .stadium = true}}));
  }
  return Semantics(
      {.key = Key("nopay-quiz-dots"),
       .label = npBcTr("quiz_progress",
                       {{"n", std::to_string(index + 1)}, {"total", std::to_string(total)}}),
       .child = Row(std::move(bars), {.mainAxisSize = MainAxisSize::min, .spacing = 6})});
}

// The name alone decides between the known and unknown wording; the flag is requested from the
// code in both cases. The text is Flexible and held to one line, so a long country name is cut
// instead of overflowing the chip.
Widget NopayCountryChip(const std::string& code, const std::string& name) {
  const std::string text =
      name.empty() ? npBcTr("quiz_country_unknown") : npBcTr("quiz_country", {{"country", name}});
  return Container({.key = Key("nopay-quiz-country-chip"),
                    .padding = EdgeInsets::symmetric(12, 6),
                    .decoration = BoxDecoration{.color = Colors::white.withOpacity(0.06),
                                                .border = {1, nopay_palette::border},
                                                .stadium = true},
                    .child = Row({npFlag(code, 18), Flexible(quizText(text, 13, nopay_palette::text,
                                                                      FontWeight::medium, 1))},
                                 {.mainAxisSize = MainAxisSize::min, .spacing = 8})});
}

// Gives three rows when a direct country exists and two otherwise. ruHome only selects the wording
// of the direct row, so it has no effect when hasDirect is false.
Widget NopayEntryBenefits(bool hasDirect, bool ruHome) {
  // Head and text hold translation keys, not display text; they are looked up in the loop below.
  // The pointers refer to string literals, which live as long as the program.
  struct Line {
    IconData icon;
    const char* head;
    const char* text;
  };
  std::vector<Line> lines;
  if (hasDirect) {
    lines.push_back(ruHome ? Line{app_icons::bank, "qe_b_direct_ru", "qe_b_direct_ru_text"}
                           : Line{app_icons::bank, "qe_b_direct", "qe_b_direct_text"});
  }
  lines.push_back({app_icons::bolt, "qe_b_speed", "qe_b_speed_text"});
  lines.push_back({app_icons::shield, "qe_b_blocks", "qe_b_blocks_text"});
  Widgets rows;
  for (const auto& l : lines) {
    // The full stop and space between the bold head and the text are added here, so a translated
    // head that ends in its own full stop would show two.
    Widget text =
        RichText({TextSpan{.text = npBcTr(l.head) + ". ", .style = {.weight = FontWeight::bold}},
                  TextSpan{.text = npBcTr(l.text)}},
                 {.style = {.size = 13, .color = nopay_palette::text, .height = 1.35}});
    rows.push_back(
        Row({Icon(l.icon, {.size = 18, .color = nopay_palette::blue}), Expanded(std::move(text))},
            {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10}));
  }
  return Container(
      {.key = Key("nopay-qe-benefits"),
       .padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = nopay_palette::blue.withOpacity(0.08),
                                   .border = {1, nopay_palette::blue.withOpacity(0.3)},
                                   .radius = BorderRadius::circular(14)},
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 10})});
}

// An arrow goes before every label but the first, so three labels give five widgets: label, arrow,
// label, arrow, label. mutedFirst recolours only the arrow between the first and second labels. An
// empty list gives an empty Wrap, and a long line breaks between widgets.
Widget NopaySchemeLine(const std::vector<std::string>& labels, bool mutedFirst) {
  Widgets parts;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) parts.push_back(quizArrow(mutedFirst && i == 1));
    parts.push_back(quizText(labels[i], 13, nopay_palette::text, FontWeight::medium));
  }
  return Wrap(std::move(parts), {.spacing = 6, .runSpacing = 4});
}

Widget NopayAnswerChip(const std::string& text) {
  return Container(
      {.padding = EdgeInsets::symmetric(10, 5),
       .decoration = BoxDecoration{.color = Colors::white.withOpacity(0.07), .stadium = true},
       .child = quizText(text, 12.5, nopay_palette::text, FontWeight::medium, 1)});
}

// The text has no line limit, so a long warning wraps instead of being cut. The key comes from the
// caller because several strips can stand in the same column and each needs its own.
Widget NopayQuizStrip(Key key, const std::string& text) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::symmetric(14, 10),
       .decoration = BoxDecoration{.color = nopay_palette::orange.withOpacity(0.12),
                                   .border = {1, nopay_palette::orange.withOpacity(0.6)},
                                   .radius = BorderRadius::circular(12)},
       .child = quizText(text, 13, nopay_palette::text, FontWeight::regular)});
}

// Three plain blocks of 88, 76 and 76 with two gaps of 12 take a height of 264. They set no width
// and depend on the column's stretch to fill the line.
Widget NopayQuizSkeleton() {
  auto block = [](double height) {
    return Container({.height = height,
                      .decoration = BoxDecoration{.color = Colors::white.withOpacity(0.05),
                                                  .radius = BorderRadius::circular(16)}});
  };
  return Column({block(88), block(76), block(76)},
                {.key = Key("nopay-b5-skeleton"),
                 .crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 12});
}

// Draws the user's mark, an arrow and the destination, with an optional row below for direct
// traffic. In pair mode the destination is built from pairExitName and entryHome, and `exit` is
// not read; otherwise it is built from `exit` alone.
Widget NopayQuizScheme(const NopayQuizSchemeOptions& o) {
  Widget you = Column(
      {IconMark(40, BoxDecoration{.color = nopay_palette::blue.withOpacity(0.18), .circle = true},
                Icon(Icons::person, {.size = 22, .color = nopay_palette::blue})),
       quizText(npBcTr("scheme_you"), 11.5, nopay_palette::muted, FontWeight::regular, 1)},
      {.mainAxisSize = MainAxisSize::min, .spacing = 4});
  Widget place;
  if (o.pair) {
    place = Column(
        {Row({Icon(app_icons::split, {.size = 20, .color = nopay_palette::blue}),
              Flexible(quizText(o.pairExitName, 15, nopay_palette::text, FontWeight::semiBold, 1))},
             {.mainAxisSize = MainAxisSize::min, .spacing = 6}),
         quizText(npBcTr(o.entryHome ? "scheme_via_entry" : "scheme_via_entry_near"), 11.5,
                  nopay_palette::muted, FontWeight::regular, 2)},
        {.crossAxisAlignment = CrossAxisAlignment::start,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 4});
  } else {
    // With neither a pair nor an exit, the row still gets a text, but an empty one and no flag, so
    // the caption below keeps its place.
    Widgets line;
    if (o.exit) line.push_back(npFlag(o.exit->country, 20));
    line.push_back(Flexible(quizText(o.exit ? o.exit->countryName : std::string(), 15,
                                     nopay_palette::text, FontWeight::semiBold, 1)));
    // The delay is shown only when positive, so an exit with ms 0 shows its flag and name alone,
    // while 48 adds a dot and the translated 48 ms.
    if (o.exit && o.exit->ms > 0) {
      line.push_back(quizText(" \u00b7 " + npTr("ms", {{"ms", std::to_string(o.exit->ms)}}), 13,
                              nopay_palette::green, FontWeight::medium, 1));
    }
    place = Column(
        {Row(std::move(line), {.mainAxisSize = MainAxisSize::min, .spacing = 6}),
         quizText(npBcTr("scheme_foreign"), 11.5, nopay_palette::muted, FontWeight::regular, 1)},
        {.crossAxisAlignment = CrossAxisAlignment::start,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 4});
  }
  // The destination is Expanded so that its Flexible name has a bounded width to be cut against;
  // the user's mark and the arrow keep their natural size.
  Widgets rows{
      Row({std::move(you), quizArrow(false), Expanded(std::move(place))}, {.spacing = 10})};
  // directRu only chooses the wording of this row and is ignored when directShown is false.
  if (o.directShown) {
    rows.push_back(Row({Icon(app_icons::branch, {.size = 18, .color = nopay_palette::muted}),
                        Expanded(quizText(npBcTr(o.directRu ? "b5_direct_ru" : "b5_direct"), 12.5,
                                          nopay_palette::muted, FontWeight::regular))},
                       {.spacing = 8}));
  }
  return Container(
      {.key = Key("nopay-b5-scheme"),
       .padding = EdgeInsets::all(14),
       .decoration = npCardDecoration(16),
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 10})});
}

}  // namespace quelvo
