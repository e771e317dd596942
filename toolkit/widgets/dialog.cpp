/*
 * Pushes modal dialogs as routes and builds the usual card for them. showDialogRaw picks a
 * navigator through modalNavigator, turns the options into a dialog route and returns the task
 * pushRoute gives. AlertDialog is independent of that path and just supplies content.
 */
#include "widgets/dialog.h"

#include "widgets/basic.h"
#include "widgets/inherited.h"
#include "widgets/text.h"

namespace quelvo {

NavigatorState* modalNavigator(BuildContext& context, bool useRoot) {
  // Without a root navigator the search falls through to the nearest one.
  if (useRoot)
    if (auto* r = rootNavigator()) return r;
  return navigatorOf(context);
}

Task<std::any> showDialogRaw(BuildContext& context, DialogOptions o) {
  auto* nav = modalNavigator(context, o.useRootNavigator);
  // An empty result is ready at once, so a caller awaiting the dialog is not left hanging.
  if (!nav || !o.builder) return readyTask(std::any{});
  auto route = std::make_shared<Route>(RouteSettings{o.name, std::move(o.arguments)},
                                       RouteKind::dialog, std::move(o.builder));
  route->barrierDismissible = o.barrierDismissible;
  // When no colour is given, the route keeps its own default.
  if (o.barrierColor) route->barrierColor = *o.barrierColor;
  route->barrierLabel = o.barrierLabel;
  return nav->pushRoute(std::move(route));
}

Widget AlertDialog(AlertDialogOptions o) {
  // The theme is read from the context the card is built in. Builder may call this again, so the
  // title, content and actions are copied from o, not moved out.
  return Builder(
      [o](BuildContext& c) {
        const auto& theme = themeOf(c);
        Widgets column;
        if (!o.title.empty())
          column.push_back(
              Text(o.title, {.style = TextStyle{.size = 20.0, .weight = FontWeight::semiBold}}));
        if (o.content) column.push_back(o.content);
        if (!o.actions.empty())
          column.push_back(
              Row(o.actions, {.mainAxisAlignment = MainAxisAlignment::end, .spacing = 8}));
        GestureOptions g;
        g.onTap = [] {};  // taps on the card never reach the barrier
        g.child = Container(
            {.maxWidth = o.maxWidth,
             .padding = EdgeInsets::all(24),
             .margin = EdgeInsets::all(24),
             .decoration = BoxDecoration{.color = theme.surface,
                                         .radius = BorderRadius::circular(20),
                                         .shadows = {BoxShadow{.offset = {0, 4}, .blur = 16}}},
             .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 16})});
        return GestureDetector(std::move(g));
      },
      o.key);
}

}  // namespace quelvo
