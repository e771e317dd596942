#pragma once
// The card of a dialog over its barrier, with the title, message and cancel line the confirm
// dialogs put on it.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct DialogCardOptions {
  Key key;  // on the card's tap catcher
  double maxWidth = 400;
  EdgeInsets padding = EdgeInsets::all(24);
  EdgeInsets margin = EdgeInsets::all(24);
  BoxDecoration decoration;
  Widget child;
};

// Taps on the card never reach the barrier behind it.
Widget DialogCard(DialogCardOptions options);

// The centred title and message of a confirm dialog.
Widget DialogTitleText(std::string text);
Widget DialogMessageText(std::string text);

// The quiet "cancel" line under a confirm dialog's button: answers false.
Widget DialogCancelButton(std::function<void(bool)> answer, std::string label,
                          bool autofocus = false);

}  // namespace quelvo
