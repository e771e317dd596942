#pragma once
// The pieces every free card, panel and dialog is built from: the framed panel, the small chip,
// and the filled and outlined action buttons.
#include <functional>
#include <optional>
#include <string>

#include "widgets/element.h"
#include "widgets/key.h"
#include "widgets/text.h"

namespace quelvo {

inline constexpr Color kFreeAccentViolet = Color::rgb(0x7C5CFF);
inline constexpr Color kFreeLilac = Color::rgb(0xC4B5FD);
inline constexpr Color kFreeMuted = Color::rgb(0x9AA8C7);
inline constexpr Color kFreePanelNavy = Color::rgb(0x101B33);
// The green of what the free plan has on or saved, and the fill of its dialogs.
inline constexpr Color kFreeGreen = Color::rgb(0x34D399);
inline constexpr Color kFreeDialogFill = Color::rgb(0x0E1629);
// The amber of what the free plan caps or runs out of: a capped speed, an expiring period.
inline constexpr Color kFreeAmber = Color::rgb(0xF59E0B);

// A thin-bordered frame (radius 16, inset 16), its children left-aligned, each followed by 10.
Widget FreePanel(Widgets children, std::optional<Color> tint = std::nullopt, Key key = {});
Widget FreeChip(const std::string& text, Key key = {});

struct FreeActionOptions {
  Key key;
  std::string label;
  std::function<void()> onPressed;  // none: disabled
  std::optional<IconData> icon;
  bool compact = false;
  Color color = kFreeLilac;  // the outlined action's foreground
};
Widget FreePrimaryAction(FreeActionOptions o);
Widget FreeOutlineAction(FreeActionOptions o);
// FreePrimaryAction when primary, else FreeOutlineAction.
Widget FreeAction(bool primary, FreeActionOptions o);
// A card's actions side by side, wrapping onto new rows (8 apart either way).
Widget FreeActions(Widgets actions);

}  // namespace quelvo
