/*
 * Draws the route picture of a solution card: four nodes in a row, the links painted over them and
 * a padlock on top. The row and the painter never exchange positions. Each splits the full width
 * into quarters and relies on the same disc and link constants, so a change to one side must be
 * made on the other. The flag helper serves the entry and exit nodes here and also the place row
 * of the solution cards.
 */
#include <cctype>

#include "features/autofix/autofix_progress_views.h"
#include "features/autofix/autofix_solution_cards.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/icon_mark.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr double kAutofixRouteDisc = 40;
// The height the links are centred on. A disc 40 high has its middle at 20, so a new disc size
// needs a new value here too.
constexpr double kAutofixRouteLinkTop = 19;

// Expanded gives the four nodes equal widths, which is what lets the painter find a node's centre
// at (i + 0.5) quarters without measuring it.
Widget autofixRouteNode(Widget inner, Color ring, const std::string& label,
                        const std::string& name) {
  Widgets parts{
      IconMark(
          kAutofixRouteDisc,
          BoxDecoration{.color = Color::argb(0xFF16223A), .border = {1.5, ring}, .circle = true},
          std::move(inner)),
      SizedBox(0, 6),
      Text(label, {.style = _t(11, {.color = kAutofixMuted}),
                   .maxLines = 1,
                   .align = TextAlign::center,
                   .scaleDown = true})};
  // The outer nodes pass an empty name and come out one line shorter. The row aligns its children
  // at the top, so the discs still stand level.
  if (!name.empty()) {
    parts.push_back(Text(name, {.style = _t(12, {.w = FontWeight::bold}),
                                .maxLines = 1,
                                .align = TextAlign::center,
                                .scaleDown = true}));
  }
  return Expanded(Column(std::move(parts), {.mainAxisSize = MainAxisSize::min}));
}

}  // namespace

Widget AutofixPlaceFlag(const std::string& country, double size) {
  // The casts matter: std::isalpha is undefined for a negative char, which a byte of non-ASCII
  // text can be.
  const bool letters = country.size() == 2 &&
                       std::isalpha(static_cast<unsigned char>(country[0])) &&
                       std::isalpha(static_cast<unsigned char>(country[1]));
  if (!letters) {
    return Icon(Icons::public_,
                {.key = Key("autofix-place-globe"), .size = size, .color = kAutofixMuted});
  }
  std::string code = country;
  code = lowerAscii(code);
  return ServicePlaceFlag({.countryCode = code, .size = size});
}

void AutofixRouteLinks::paint(Canvas& canvas, Size size) {
  const double w = size.width / 4;
  const Color colours[] = {kAutofixSuccess.withOpacity(0.8), kAutofixAccent,
                           kAutofixMuted.withOpacity(0.7)};
  for (int i = 0; i < 3; ++i) {
    // At a width of 360, w is 90 and link 0 runs from 67 to 113. The disc centres are at 45 and
    // 135, so 22 stays free at each end: the disc's radius of 20 and a gap of 2.
    const double left = i * w + w / 2 + 22;
    const double width = w - 44;
    // At a total width of 176 or less nothing is left between the discs, and the link is dropped
    // with its chevron.
    if (width <= 0) continue;
    Paint fill{.color = colours[i]};
    canvas.drawRect(Rect{left, kAutofixRouteLinkTop - 1, width, 2}, fill);
    Paint chevron{.color = colours[i], .stroke = true, .strokeWidth = 2, .cap = StrokeCap::round};
    const double tip = left + width;
    canvas.drawPath(Path()
                        .moveTo(tip - 5, kAutofixRouteLinkTop - 4)
                        .lineTo(tip, kAutofixRouteLinkTop)
                        .lineTo(tip - 5, kAutofixRouteLinkTop + 4),
                    chevron);
  }
}

Widget AutofixRouteDiagram(const AutofixPlace& entry, const AutofixPlace& exit,
                           const AutofixPlaceNamer& placeName) {
  const auto name = [&](const AutofixPlace& p) { return placeName ? placeName(p) : p.city; };
  Widget nodes = Row({autofixRouteNode(Icon(Icons::person, {.size = 22, .color = Colors::white}),
                                       kAutofixMuted, tr("autofix_route_you"), ""),
                      autofixRouteNode(AutofixPlaceFlag(entry.country, 26), kAutofixSuccess,
                                       tr("autofix_route_entry"), name(entry)),
                      autofixRouteNode(AutofixPlaceFlag(exit.country, 26), kAutofixAccent,
                                       tr("autofix_route_exit"), name(exit)),
                      autofixRouteNode(Icon(Icons::public_, {.size = 22, .color = Colors::white}),
                                       kAutofixMuted, tr("autofix_route_internet"), "")},
                     {.crossAxisAlignment = CrossAxisAlignment::start});
  // The padlock sits centred on link 1, 15 above it.
  Widget padlock = LayoutBuilder([](BuildContext&, const Constraints& c) {
    const double w = c.maxWidth / 4;
    // The 14-wide icon starts 7 left of 2w, the middle of link 1. Its top is 19 - 15 - 7 = -3,
    // above the stack's edge, so both stacks turn clipping off.
    return Stack({Positioned({.left = 2 * w - 7,
                              .top = kAutofixRouteLinkTop - 15 - 7,
                              .child = Icon(Icons::lock, {.size = 14, .color = kAutofixAccent})})},
                 {.clip = false});
  });
  // The row is the child that gives the stack its size; the two layers fill that. IgnorePointer
  // keeps the padlock layer from taking taps.
  return Stack(
      {nodes, PositionedFill(CustomPaint({.painter = std::make_shared<AutofixRouteLinks>()})),
       PositionedFill(IgnorePointer(padlock))},
      {.key = Key("autofix-route"), .clip = false});
}

}  // namespace quelvo
