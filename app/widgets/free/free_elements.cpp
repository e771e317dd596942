/*
 * Builds the shared look of the free-tariff widgets. The filled and outlined buttons both go
 * through one helper, so size, focus, semantics and the disabled state stay alike, and only
 * colours, weight and inset differ. The panel, chip and action row are thin wrappers around the
 * basic layout widgets.
 */
#include "widgets/free/free_elements.h"

#include <utility>

#include "widgets/basic.h"
#include "widgets/semantics.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

constexpr Color kFreePanelBorder = Color::rgb(0x2A3A63);
constexpr Color kFreeChipFill = Color::rgb(0x1E2B4D);

Widget freeAction(FreeActionOptions o, bool filled) {
  // There is no separate flag: an action without a callback is the disabled one, and this value
  // drives the semantics, the tap handling and the dimming together.
  const bool enabled = bool(o.onPressed);
  // A filled action ignores the color option, which reaches only the outlined one, as its text,
  // icon and half-transparent border.
  const Color fg = filled ? Colors::white : o.color;
  Widgets parts;
  if (o.icon) parts.push_back(Icon(*o.icon, {.size = 18, .color = fg}));
  parts.push_back(
      Flexible(Text(o.label, {.style = {.size = 14,
                                        .weight = filled ? FontWeight::bold : FontWeight::semiBold,
                                        .color = fg},
                              .maxLines = o.compact ? 1 : 0,
                              .align = TextAlign::center,
                              .scaleDown = o.compact})));
  BoxDecoration d{.radius = BorderRadius::circular(12)};
  if (filled)
    d.color = kFreeAccentViolet;
  else
    d.border = {1, o.color.withOpacity(0.5)};
  // Compact wins over filled: 10 for any compact action, otherwise 16 when filled and 14 when
  // outlined.
  const double inset = o.compact ? 10 : filled ? 16 : 14;
  Widget box = ConstrainedBox(
      {.minHeight = 44.0,
       .child = Container(
           {.padding = EdgeInsets::symmetric(inset, 8),
            .decoration = d,
            .alignment = Alignment::center(),
            .child = Row(std::move(parts), {.mainAxisAlignment = MainAxisAlignment::center,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 8})})});
  // The same callback serves both the semantics press and the pointer tap, so the two routes
  // cannot drift apart.
  std::function<void()> tap = o.onPressed;
  return MakeTvFocusRing(
      Semantics({.role = SemanticsRole::button,
                 .label = o.label,
                 .enabled = enabled,
                 .onPress = tap,
                 .child = GestureDetector({.key = std::move(o.key),
                                           .onTap = tap,
                                           .enabled = enabled,
                                           .child = Opacity(enabled ? 1.0 : 0.45, box)})}),
      12);
}

}  // namespace

// Null children are skipped along with their gap, so a caller can leave an optional piece empty:
// title, null, text becomes title, 10, text, 10. The gap after the last child adds to the inset,
// giving 26 below it.
Widget FreePanel(Widgets children, std::optional<Color> tint, Key key) {
  Widgets spaced;
  for (auto& c : children) {
    if (!c) continue;
    spaced.push_back(std::move(c));
    spaced.push_back(SizedBox(0, 10));
  }
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = tint.value_or(kFreePanelNavy),
                                   .border = {1, kFreePanelBorder},
                                   .radius = BorderRadius::circular(16)},
       .child = Column(std::move(spaced), {.crossAxisAlignment = CrossAxisAlignment::start})});
}

Widget FreeChip(const std::string& text, Key key) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::symmetric(8, 4),
       .decoration = BoxDecoration{.color = kFreeChipFill, .radius = BorderRadius::circular(7)},
       .child = Text(text, {.style = {.size = 12, .color = kFreeLilac}})});
}

Widget FreePrimaryAction(FreeActionOptions o) { return freeAction(std::move(o), true); }
Widget FreeOutlineAction(FreeActionOptions o) { return freeAction(std::move(o), false); }
Widget FreeAction(bool primary, FreeActionOptions o) { return freeAction(std::move(o), primary); }

// Wrap keeps the buttons at their own widths and breaks the row when the next does not fit.
Widget FreeActions(Widgets actions) {
  return Wrap(std::move(actions), {.spacing = 8, .runSpacing = 8});
}

}  // namespace quelvo
