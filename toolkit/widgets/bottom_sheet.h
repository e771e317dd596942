#pragma once
// Modal bottom sheets: showModalBottomSheet pushes a sheet route that rises from the bottom edge,
// follows the keyboard inset, is dismissed by its barrier, by Escape or by a drag downwards, and
// answers the value it is popped with. Pages pushed above it leave it open beneath them.
#include "widgets/dialog.h"

namespace quelvo {

struct BottomSheetOptions {
  BuildFn builder;
  std::string name = "bottom-sheet";
  std::any arguments;
  SheetStyle style;
  bool isDismissible = true;  // by the barrier and Escape
  std::optional<Color> barrierColor;
  bool useRootNavigator = true;
};

Task<std::any> showModalBottomSheetRaw(BuildContext& context, BottomSheetOptions options);
template <class T = std::any>
Task<std::optional<T>> showModalBottomSheet(BuildContext& context, BottomSheetOptions options) {
  return resultAs<T>(showModalBottomSheetRaw(context, std::move(options)));
}

}  // namespace quelvo
