/*
 * Builds a bottom-sheet Route from the options and hands back the task of pushing it.
 */
#include "widgets/bottom_sheet.h"

namespace quelvo {

Task<std::any> showModalBottomSheetRaw(BuildContext& context, BottomSheetOptions o) {
  auto* nav = modalNavigator(context, o.useRootNavigator);
  // With no navigator or builder, nothing is pushed and the result is an empty any.
  if (!nav || !o.builder) return readyTask(std::any{});
  auto route = std::make_shared<Route>(RouteSettings{o.name, std::move(o.arguments)},
                                       RouteKind::bottomSheet, std::move(o.builder));
  route->sheet = o.style;
  route->barrierDismissible = o.isDismissible;
  if (o.barrierColor) route->barrierColor = *o.barrierColor;
  return nav->pushRoute(std::move(route));
}

}  // namespace quelvo
