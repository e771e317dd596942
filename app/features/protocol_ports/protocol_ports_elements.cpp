/*
 * Builds badges, pills, cards, notices and buttons from option structs, drawing colours from one
 * palette and text styles from PP::t. ProtocolBadge and badgeText read a kind's look from the same
 * constant table, indexed by the enum value. Most option structs are taken by value, so callbacks
 * and child widgets can be moved out of them, while labels and titles that are read again later
 * are copied. Notice also wraps its box for impression reporting and derives the reported severity
 * from the colour it is drawn in.
 */
#include "features/protocol_ports/protocol_ports_elements.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/notice_impression.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

using namespace ports_ui;

// One kind's badge: its short text and the two 0xRRGGBB ends of its gradient, `from` at the top
// left and `to` at the bottom right.
struct BadgeLook {
  const char* text;
  uint32_t from;
  uint32_t to;
};

// In ProtocolKind order.
constexpr std::array<BadgeLook, kProtocolKindCount> kBadges = {{
    {"K", 0x8A5CFF, 0x4F7BFF},
    {"Q", 0x2EC4B6, 0x1E88E5},
    {"V", 0x3D7BFF, 0x2A4FD8},
    {"V2", 0x5B6CFF, 0x3A3FC8},
    {"H2", 0xFF8A4C, 0xE0553A},
    {"WG", 0xE5484D, 0xB22A35},
    {"O", 0xF5A524, 0xD9770B},
    {"SS", 0x7C8BA8, 0x55627E},
    {"Vm", 0x22B8CF, 0x1287A8},
    {"LW", 0x14B8A6, 0x0F766E},
    {"IK", 0x8C96AB, 0x5F6980},
}};

// The enum value is the row index and is not range-checked, so a new kind needs its row at the
// same position in kBadges. A row left out at the end would still compile, with a null text.
const BadgeLook& lookOf(ProtocolKind kind) { return kBadges[static_cast<std::size_t>(kind)]; }

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. "V2" gives 2,
// and a two-byte letter such as "é" (C3 A9) gives 1.
size_t codePoints(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Fields left unset in `opt` fall back one by one, so a caller names only what differs.
// ProtocolBadge, for example, passes a height of 1.0 and still gets white.
TextStyle PP::t(double size, Opt opt) {
  return TextStyle{.family = std::string("Raleway"),
                   .size = size,
                   .weight = opt.weight.value_or(FontWeight::regular),
                   .color = opt.color.value_or(Colors::white),
                   .height = opt.height.value_or(1.35)};
}

namespace ports_ui {

std::string descriptionKey(ProtocolKind kind) {
  return std::string("ports_desc_").append(wireKey(kind));
}

std::string_view badgeText(ProtocolKind kind) { return lookOf(kind).text; }

// At size 32, "K" is drawn at 13.44 and "V2" at 10.88; the smaller factor leaves room for the
// second letter. Empty text takes the smaller factor too.
double badgeFontSize(std::string_view text, double size) {
  return (codePoints(text) == 1 ? 0.42 : 0.34) * size;
}

// The expanded title takes the width that the icon and tag leave, which is what holds the tag at
// the right end. The column stretches its children, so the child gets the card's full inner width.
Widget Card(CardOptions o) {
  Widgets header = {Icon(o.icon, {.size = 18, .color = kBlue}), SizedBox(8, 0),
                    Expanded(Text(o.title, {.style = PP::t(15, {.weight = FontWeight::bold})}))};
  if (o.tag) {
    header.push_back(SizedBox(8, 0));
    header.push_back(std::move(o.tag));
  }
  return Container(
      {.key = o.key,
       .padding = EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = kCardFill,
                                   .border = BorderSide{.width = 1, .color = kCardBorder},
                                   .radius = BorderRadius::circular(16)},
       .child = Column({Row(std::move(header)), SizedBox(0, 12), std::move(o.child)},
                       {.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min})});
}

// The row is only as wide as its content, so it can stand beside Card's expanded title. The
// spinner and its gap add 16 to that width.
Widget Tag(std::string text, Color color, bool spinner, Key key) {
  Widgets row;
  if (spinner) {
    row.push_back(SizedBox(11, 11, Spinner({.color = color, .thickness = 1.5, .size = 11})));
    row.push_back(SizedBox(5, 0));
  }
  row.push_back(
      Text(std::move(text), {.style = PP::t(11.5, {.color = color, .weight = FontWeight::bold})}));
  return Row(std::move(row), {.key = key, .mainAxisSize = MainAxisSize::min});
}

// Selection changes only the colours, so a chip keeps its size when toggled. The focus wrapper's
// radius of 20 repeats the body's corner radius; change both together.
Widget Chip(ChipOptions o) {
  const bool selected = o.selected;
  Widget body = Container(
      {.padding = EdgeInsets::symmetric(14, 8),
       .decoration = BoxDecoration{.color = selected ? kAccent.withAlpha(0.25) : kPillFill,
                                   .border = BorderSide{.width = 1,
                                                        .color = selected ? kAccent : kCardBorder},
                                   .radius = BorderRadius::circular(20)},
       .child = Text(o.label, {.style = PP::t(13, {.color = selected ? Colors::white : kSecondary,
                                                   .weight = FontWeight::bold})})});
  return MakeTvFocusable(
      {.key = o.key, .child = std::move(body), .onTap = std::move(o.onTap), .radius = 20});
}

// Compares with the palette's exact colours. kGreen and kGrey give "info", and so does a red that
// differs from kRed, so a caller that wants an error reported must pass kRed itself.
std::string severityOf(Color color) {
  if (color == kRed) return "error";
  if (color == kAmber || color == kBlue) return "warning";
  return "info";
}

// Title and body are copied into the box, not moved, because the identity below reads them again.
Widget Notice(NoticeOptions o) {
  Widgets text = {
      Text(o.title, {.style = PP::t(14, {.weight = FontWeight::bold})}),
  };
  if (!o.body.empty()) {
    text.push_back(SizedBox(0, 4));
    text.push_back(Text(o.body, {.style = PP::t(13, {.color = kSecondary})}));
  }
  Widget box = Container(
      {.key = o.key,
       .padding = EdgeInsets::all(14),
       .decoration =
           BoxDecoration{.color = o.color.withAlpha(0.08),
                         .border = BorderSide{.width = 1, .color = o.color.withAlpha(0.4)},
                         .radius = BorderRadius::circular(14)},
       .child =
           Row({Icon(o.icon, {.size = 20, .color = o.color}), SizedBox(12, 0),
                Expanded(Column(std::move(text), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                  .mainAxisSize = MainAxisSize::min}))},
               {.crossAxisAlignment = CrossAxisAlignment::start})});
  // Two strings in braces make a JSON array, such as ["Title","Body"], with "" for an empty body.
  // The quoting keeps "ab" + "c" apart from "a" + "bc", which plain joining would merge. Both
  // texts must be valid UTF-8, since dump() throws on anything else.
  nlohmann::json identity = {o.title, o.body};
  return NoticeImpression({.reason = "protocol_ports_notice",
                           .severity = severityOf(o.color),
                           .presentation = "banner",
                           .identity = identity.dump(),
                           .child = std::move(box)});
}

// On screen a long label is cut to one line with an ellipsis, while Pressable receives it whole.
Widget OutlineButton(OutlineButtonOptions o) {
  Widget body = Container(
      {.height = 46,
       .padding = EdgeInsets::symmetric(16, 0),
       .decoration = BoxDecoration{.color = kPillFill,
                                   .border = BorderSide{.width = 1, .color = kOutlineBorder},
                                   .radius = BorderRadius::circular(12)},
       .child = Row({Icon(o.icon, {.size = 18, .color = kBlue}), SizedBox(8, 0),
                     Flexible(Text(o.label, {.style = PP::t(14, {.weight = FontWeight::semiBold}),
                                             .maxLines = 1,
                                             .overflow = TextOverflow::ellipsis}))},
                    {.mainAxisAlignment = MainAxisAlignment::center})});
  return Pressable({.key = o.key,
                    .onPressed = std::move(o.onPressed),
                    .focusRadius = 12,
                    .label = o.label,
                    .child = std::move(body)});
}

// Having an action decides the look, and being busy decides whether a tap works. With an action
// and not busy it is bright and active; with an action and busy it stays bright but inert, with a
// spinner. Without an action it is flat, dimmed to 0.6 and inert, and still shows the spinner if
// busy is set.
Widget PrimaryButton(PrimaryButtonOptions o) {
  // Taken before the callback is moved out below; testing o.onPressed after that move would not be
  // reliable.
  const bool hasAction = static_cast<bool>(o.onPressed);
  const bool enabled = hasAction && !o.busy;
  BoxDecoration deco{.radius = BorderRadius::circular(14)};
  if (hasAction) {
    deco.gradient = Gradient::linear(Alignment::centerLeft(), Alignment::centerRight(),
                                     {{0, Color::rgb(0x6A8BFF)}, {1, Color::rgb(0x4262E8)}});
  } else {
    deco.color = kPillFill;
  }
  Widget label =
      o.busy ? SizedBox(20, 20, Spinner({.color = Colors::white, .thickness = 2, .size = 20}))
             : Text(o.label, {.style = PP::t(15, {.color = hasAction ? Colors::white : kGrey,
                                                  .weight = FontWeight::bold}),
                              .maxLines = 1});
  Widget body = Container({.height = o.compact ? 44.0 : 52.0,
                           .padding = EdgeInsets::symmetric(18, 0),
                           .decoration = deco,
                           .alignment = Alignment::center(),
                           .child = std::move(label)});
  // Only the full-size button claims all the width its parent allows.
  if (!o.compact) body = SizedBox({.width = kInfinity, .child = std::move(body)});
  return Opacity(hasAction ? 1.0 : 0.6,
                 Pressable({.key = o.key,
                            .onPressed = enabled ? std::move(o.onPressed) : std::function<void()>(),
                            .focusRadius = 14,
                            .label = o.label,
                            .child = std::move(body)}));
}

Widget Dot(Color color) {
  return SizedBox(8, 8, DecoratedBox(BoxDecoration{.color = color, .circle = true}));
}

}  // namespace ports_ui

Widget ProtocolBadge(ProtocolKind kind, double size, Key key) {
  const BadgeLook& look = lookOf(kind);
  const std::string_view text = look.text;
  return IconMark(
      size,
      BoxDecoration{
          .gradient = Gradient::linear(Alignment::topLeft(), Alignment::bottomRight(),
                                       {{0, Color::rgb(look.from)}, {1, Color::rgb(look.to)}}),
          .radius = BorderRadius::circular(0.3 * size)},
      Text(std::string(text),
           {.style = PP::t(badgeFontSize(text, size), {.height = 1.0, .weight = FontWeight::bold}),
            .maxLines = 1}),
      key);
}

Widget PortPill(const PortSlot& slot, bool highlighted, bool large, Key key) {
  const double portSize = large ? 22 : 13;
  const double protoSize = large ? 13 : 10.5;
  const double lockSize = large ? 16 : 12;
  const double radius = large ? 12 : 8;
  // A fixed slot keeps its grey transport text even when highlighted; the highlight then shows
  // only in the pill's fill and border.
  const Color protoColor = slot.fixed ? kGrey : highlighted ? kBlue : kSecondary;
  Widgets row;
  if (slot.fixed) {
    row.push_back(Icon(icons::lock, {.size = lockSize, .color = kGrey}));
    row.push_back(SizedBox(large ? 6 : 4, 0));
  }
  row.push_back(Text(slot.portLabel(), {.style = PP::t(portSize, {.weight = FontWeight::bold})}));
  row.push_back(SizedBox(large ? 8 : 5, 0));
  row.push_back(
      Text(slot.protoLabel(),
           {.style = PP::t(protoSize, {.color = protoColor, .weight = FontWeight::semiBold})}));
  const BoxDecoration pill{
      .color = highlighted ? kAccent.withAlpha(0.16) : kPillFill,
      .border = BorderSide{.width = 1, .color = highlighted ? kAccent.withAlpha(0.7) : kCardBorder},
      .radius = BorderRadius::circular(radius)};
  return Container({.key = key,
                    .padding = large ? EdgeInsets::symmetric(14, 10) : EdgeInsets::symmetric(9, 5),
                    .decoration = pill,
                    .child = Row(std::move(row), {.mainAxisSize = MainAxisSize::min})});
}

}  // namespace quelvo
