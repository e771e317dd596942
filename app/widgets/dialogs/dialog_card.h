#pragma once
// The card of a dialog over its barrier, with the title, message, confirming button and cancel
// line the confirm dialogs put on it.
#include <functional>
#include <optional>
#include <string>

#include "widgets/basic.h"
#include "widgets/dialogs/dialog_card_ground.h"
#include "widgets/dialogs/dialog_confirm_button.h"

namespace quelvo {

struct DialogCardOptions {
  Key key;  // on the card's tap catcher
  double maxWidth = 400;
  EdgeInsets padding = EdgeInsets::all(24);
  EdgeInsets margin = EdgeInsets::all(24);
  BoxDecoration decoration{.color = kDialogCardGround, .radius = BorderRadius::circular(20)};
  Widget child;
};

// Taps on the card never reach the barrier behind it.
Widget DialogCard(DialogCardOptions options);

// `card` keeping its taps from the barrier behind it.
Widget DialogTapCatcher(Widget card, Key key = {});

// The stretched column the dialog cards lay their parts out in.
Widget DialogCardColumn(Widgets children, double spacing = 12);

// The centred title and message of a confirm dialog.
Widget DialogTitleText(std::string text);
Widget DialogMessageText(std::string text);

// A destructive step's confirming pill: white capitals on red, faded and disabled while it has no
// onPressed.
struct DialogDangerButtonOptions {
  Key key;
  std::string text;
  std::function<void()> onPressed;
  std::string label;  // its accessible name, where it is named as written
};
Widget DialogDangerButton(DialogDangerButtonOptions options);

// A quiet text line under a dialog's confirming button.
Widget DialogQuietButton(Key key, std::string label, std::function<void()> onPressed,
                         bool autofocus = false);

// The quiet "cancel" line under a confirm dialog's button: answers false. key: none for
// kConfirmDialogCancelKey.
Widget DialogCancelButton(std::function<void(bool)> answer, std::string label,
                          bool autofocus = false,
                          const std::optional<std::string>& key = std::nullopt);

}  // namespace quelvo
