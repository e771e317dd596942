/*
 * Supplies the outer shell of a bottom sheet and, separately, its drag handle. The frame does not
 * insert the handle, so a sheet that wants one has to put it first in the child it passes.
 */
#include "widgets/settings/settings_sheet_frame.h"

#include "widgets/inherited.h"
#include "widgets/settings/settings_tiles.h"

namespace quelvo {

Widget SettingsSheetFrame(BuildContext& context, Key key, Widget child) {
  // The limit is a share of the current screen height: on a screen 800 high the sheet may grow to
  // 736, and shorter content keeps its own height.
  const double maxHeight = mediaOf(context).size.height * kSettingsSheetMaxHeightShare;
  return Align(
      {.alignment = Alignment::bottomCenter(),
       .heightFactor = 1.0,
       .child = ConstrainedBox(
           {.maxWidth = kSettingsSheetMaxWidth,
            .maxHeight = maxHeight,
            .child = Container({.key = std::move(key),
                                .decoration = BoxDecoration{.color = Color::argb(0xFF0C1526),
                                                            .border = {1, kSettingsCardBorder},
                                                            .radius = BorderRadius::vertical(
                                                                kSettingsSheetRadius, 0)},
                                .clip = true,
                                .child = std::move(child)})})});
}

// The margin is uneven, 10 above and 6 below.
Widget SettingsSheetHandle() {
  return Center(Container({.width = 40,
                           .height = 4,
                           .margin = EdgeInsets::only(0, 10, 0, 6),
                           .decoration = BoxDecoration{.color = kSettingsChevron,
                                                       .radius = BorderRadius::circular(2)}}));
}

}  // namespace quelvo
