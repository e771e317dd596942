#include "widgets/dialogs/dialog_confirm_button.h"

#include <cmath>

#include "widgets/builders.h"
#include "widgets/buttons/primary_buttons.h"

namespace quelvo {

namespace {
// Under an unbounded width the button keeps a card's usual width.
constexpr double kDialogConfirmFallbackWidth = 280;
}  // namespace

Widget DialogConfirmButton(Key key, std::string text, std::function<void()> onPressed) {
  return LayoutBuilder([key, text, onPressed](BuildContext&, const Constraints& c) {
    return PrimaryTextButton(
        {.key = key,
         .text = text,
         .onPressed = onPressed,
         .width = std::isfinite(c.maxWidth) ? c.maxWidth : kDialogConfirmFallbackWidth,
         .height = 48,
         .fontSize = 15});
  });
}

}  // namespace quelvo
