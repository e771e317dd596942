#pragma once
// Modal dialogs over a barrier: showDialog pushes one on the nearest (or the root) navigator and
// answers the value it is popped with; a tap on the barrier or Escape dismisses it with nothing.
#include <functional>
#include <string>

#include "widgets/navigator.h"

namespace quelvo {

struct DialogOptions {
  BuildFn builder;
  std::string name = "dialog";
  std::any arguments;
  bool barrierDismissible = true;
  std::optional<Color> barrierColor;
  std::string barrierLabel;
  bool useRootNavigator = true;
};

// Pushes the dialog route; nothing when there is no navigator.
Task<std::any> showDialogRaw(BuildContext& context, DialogOptions options);
template <class T = std::any>
Task<std::optional<T>> showDialog(BuildContext& context, DialogOptions options) {
  return resultAs<T>(showDialogRaw(context, std::move(options)));
}

// The usual dialog card: a title, a body and a row of actions at the end.
struct AlertDialogOptions {
  Key key;
  std::string title;
  Widget content;
  Widgets actions;
  double maxWidth = 400;
};
Widget AlertDialog(AlertDialogOptions options);

// The navigator a modal should go on: the root one when asked and present, else the nearest.
NavigatorState* modalNavigator(BuildContext& context, bool useRoot);

}  // namespace quelvo
