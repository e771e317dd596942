#pragma once
// The two common kinds of the confirm dialog: a destructive step's, and a notice with one button.
#include "widgets/dialogs/app_confirm_dialog.h"

namespace quelvo {

// A destructive step's confirmation: its confirming button is red.
ConfirmDialogExtras dangerConfirmExtras();

// A notice: only its one button, which closes it.
ConfirmDialogExtras noticeExtras();

}  // namespace quelvo
