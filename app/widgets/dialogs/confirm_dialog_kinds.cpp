/*
 * Both presets start from a default ConfirmDialogExtras and change one field, leaving the others
 * at their defaults.
 */
#include "widgets/dialogs/confirm_dialog_kinds.h"

namespace quelvo {

ConfirmDialogExtras dangerConfirmExtras() {
  ConfirmDialogExtras extras;
  extras.danger = true;
  return extras;
}

ConfirmDialogExtras noticeExtras() {
  ConfirmDialogExtras extras;
  extras.showCancel = false;
  return extras;
}

}  // namespace quelvo
