/*
 * Runs the server reinstall from the confirm dialog to the request, then either puts an error line
 * on the page or hands over to the closing sequence. The page is reached only through its
 * operation interface, and the alive token is tested after the dialog and after the request,
 * before the page is touched again. The busy flag is set just before the request and cleared only
 * on failure, so it stays set while the page closes.
 */
#include "pages/settings/server_reinstall.h"

#include "localization/translations.h"
#include "pages/settings/server_operation_button.h"
#include "pages/settings/server_rebuilt_close.h"
#include "services/my_api/server_reinstall_api.h"
#include "widgets/basic.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/text.h"

namespace quelvo {

Task<bool> ServerReinstall::_showReinstallDialog() {
  Task<std::optional<bool>> asking = showAppConfirmDialog(
      page_.operationContext(), tr("reinstall_confirm_message"), "reinstall-confirm",
      tr("reinstall_confirm_button"), tr("restart_server"));
  const std::optional<bool> answer = co_await asking;
  // An empty answer compares unequal to true and so counts as a refusal.
  co_return answer == true;
}

Task<void> ServerReinstall::_confirmAndReinstall() {
  if (!_canReinstall() || _reinstalling) co_return;
  const Alive alive = page_.operationAlive();
  Task<bool> asking = _showReinstallDialog();
  const bool confirmed = co_await asking;
  // Tested again because two dialogs may have been opened before either was answered; the first
  // confirmed one sets the flag and the other stops here.
  if (!confirmed || !alive || _reinstalling) co_return;
  // Copied, because the page can be given another service object while the request is under way.
  const std::string id = page_.operationService()->id;
  page_.operationChanged([&] {
    _reinstalling = true;
    _operationError.reset();
  });
  Task<DataOrFailure<Nothing>> requesting = ServerReinstallApi::reinstallService(id);
  const DataOrFailure<Nothing> result = co_await requesting;
  if (!alive) co_return;
  if (!result.isSuccess()) {
    page_.operationChanged([&] {
      _reinstalling = false;
      _operationError = result.message() ? result.message()->display() : tr("unexpected_error");
    });
    co_return;
  }
  Task<void> closing = closeAfterServerRebuilt(page_, alive, id, kReinstallClosePause);
  co_await closing;
}

Widget ReinstallButton(bool reinstalling, std::function<void()> onPressed) {
  return ServerOperationButton({.key = "reinstall-button",
                                .text = tr("restart_server"),
                                .onPressed = std::move(onPressed),
                                .icon = "images/buttons/server_settings/off.png",
                                .background = Color::argb(0xFF8E1B1B),
                                .border = Color::argb(0x66FF8A80),
                                .busy = reinstalling,
                                .loadingKey = "reinstall-loading"});
}

Widget OperationErrorLine(const std::string& text, const char* key) {
  return Text(text, {.key = Key(key),
                     .style = {.size = 14, .color = Color::argb(0xFFFF8A80), .height = 1.35},
                     .align = TextAlign::center});
}

}  // namespace quelvo
