#pragma once
// The frame of the settings area's bottom sheets: bottom-aligned, at most 560 wide and 92 % of the
// screen high, rounded at its top corners with a thin border, and a drag handle on top.
#include "widgets/basic.h"

namespace quelvo {

inline constexpr double kSettingsSheetMaxWidth = 560;
inline constexpr double kSettingsSheetMaxHeightShare = 0.92;
inline constexpr double kSettingsSheetRadius = 24;

Widget SettingsSheetFrame(BuildContext& context, Key key, Widget child);
// The small bar at the sheet's top that shows it can be dragged down.
Widget SettingsSheetHandle();

}  // namespace quelvo
