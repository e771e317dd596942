/*
 * Puts a question with its buttons on a card and shows it as a dialog. The card knows only an
 * answer callback, so it works without a navigator; the show function supplies one that closes the
 * dialog with the result.
 */
#include "widgets/dialogs/app_confirm_dialog.h"

#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/text.h"

namespace quelvo {

Widget AppConfirmDialogCard(std::string message, std::string confirmKey, std::string confirmLabel,
                            std::string title, ConfirmDialogExtras extras,
                            std::function<void(bool)> answer) {
  Widget confirm = extras.danger ? DialogDangerButton({.key = Key(confirmKey),
                                                       .text = confirmLabel,
                                                       .onPressed = [answer] { answer(true); }})
                                 : DialogConfirmButton(Key(confirmKey), confirmLabel,
                                                       [answer] { answer(true); });
  Widget text = DialogMessageText(message);
  // Being flexible, the message gives up height first and the title and buttons stay visible.
  // Shrink-wrapping keeps a short message from taking more room than it needs.
  if (extras.scrollMessage)
    text = Flexible(ScrollView({.child = std::move(text), .shrinkWrap = true}));
  Widgets column{DialogTitleText(title), std::move(text), SizedBox(0, 8), confirm};
  if (extras.aside) {
    column.push_back(
        DialogQuietButton(Key(extras.aside->key), extras.aside->label, extras.aside->onPressed));
  }
  if (extras.showCancel) {
    column.push_back(DialogCancelButton(answer, extras.cancelText.value_or(tr("cancel")),
                                        extras.focusCancel, extras.cancelKey));
  }
  return DialogCard({.child = DialogCardColumn(std::move(column))});
}

Task<std::optional<bool>> showAppConfirmDialog(BuildContext& context, std::string message,
                                               std::string confirmKey, std::string confirmLabel,
                                               std::string title, ConfirmDialogExtras extras) {
  DialogOptions o;
  o.name = "app-confirm-dialog";
  // Captures copies, because the builder may run after this function's parameters are gone.
  o.builder = [=](BuildContext& c) {
    // Looked up from the dialog's own context, so pop goes to the navigator that holds the dialog.
    // The popped value has to be a bool to match showDialog<bool>.
    NavigatorState* nav = navigatorOf(c);
    return AppConfirmDialogCard(message, confirmKey, confirmLabel, title, extras, [nav](bool yes) {
      if (nav) nav->pop(std::any(yes));
    });
  };
  return showDialog<bool>(context, std::move(o));
}

}  // namespace quelvo
