#include "widgets/dialogs/confirm_dialog_kinds.h"

#include <utility>

#include "widgets/dialogs/app_confirm_dialog.h"

namespace quelvo {

Task<std::optional<bool>> showDangerConfirmDialog(BuildContext& context, std::string message,
                                                  std::string confirmKey, std::string confirmLabel,
                                                  std::string title) {
  ConfirmDialogExtras extras;
  extras.danger = true;
  return showAppConfirmDialog(context, std::move(message), std::move(confirmKey),
                              std::move(confirmLabel), std::move(title), extras);
}

Task<std::optional<bool>> showNoticeDialog(BuildContext& context, std::string message,
                                           std::string closeKey, std::string closeLabel,
                                           std::string title) {
  ConfirmDialogExtras extras;
  extras.showCancel = false;
  return showAppConfirmDialog(context, std::move(message), std::move(closeKey),
                              std::move(closeLabel), std::move(title), extras);
}

}  // namespace quelvo
