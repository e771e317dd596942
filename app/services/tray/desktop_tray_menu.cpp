// The context menu: rebuilt when its inputs change, and the clicks on it.
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "localization/translations.h"
#include "platform/tray.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"

namespace quelvo {

using namespace tray_detail;

Task<void> DesktopTray::refreshMenu() {
  if (!initialized_) co_return;
  co_await buildMenu();
}

// Calls that arrive while a menu is being sent are folded into a flag, so sends never overlap.
// Three calls during one send lead to a single further round, which reads the inputs afresh.
Task<void> DesktopTray::buildMenu() {
  if (!iconVisible_) co_return;
  if (menuBuilding_) {
    menuRebuildWanted_ = true;
    co_return;
  }
  const Alive alive = lifetime_.token();
  menuBuilding_ = true;
  do {
    // Cleared before the send, not after it, so a request made while sendMenu() is suspended still
    // triggers another round.
    menuRebuildWanted_ = false;
    try {
      co_await sendMenu();
    } catch (...) {
      rethrowIfCancelled();
      kTrayLog.debug("menu: {}", describeCurrentException().type);
    }
    if (!alive) co_return;
  } while (menuRebuildWanted_ && iconVisible_);
  menuBuilding_ = false;
}

Task<void> DesktopTray::sendMenu() {
  // Each trial line replaces its home counterpart on its own: a trial that gives a status but no
  // place still shows home_.serviceLabel.
  auto trial = hooks_.trialLines();
  TrayMenuInputs in;
  in.state = state_;
  in.statusLine = trial && trial->status ? *trial->status : tr(std::string("tray_state_") + state_);
  in.line1 = trial && trial->place ? *trial->place : home_.serviceLabel;
  in.line2 = trial && trial->protocol ? *trial->protocol : protocolLabel_;
  in.signedIn = home_.signedIn;
  in.mainActionEnabled = home_.mainActionEnabled;
  in.handlerBound = static_cast<bool>(handler_);
  in.unread = hooks_.inboxUnread();
  in.updateItem = updateItem_;
  in.inboxItem = home_.inboxItem;
  in.helpItem = home_.helpItem;
  in.relabelCounter = relabelCounter_;
  in.trialTurnOff = trial && trial->turnOff;
  // Taken before the awaits from the same inputs as the items, so the remembered key matches the
  // menu sent even if state_ changes meanwhile. It is stored after the send succeeds, so a failed
  // send is tried again by the next build.
  std::string key = trayMenuKey(in);
  if (!tray_) co_return;
  const Alive alive = lifetime_.token();
  // The hover text says what the menu's status line says.
  std::string tooltip = tr("tray_tooltip", {{"state", in.statusLine}});
  if (tooltip != lastTooltip_) {
    co_await tray_->setTooltip(tooltip);
    if (!alive) co_return;
    lastTooltip_ = std::move(tooltip);
  }
  if (key == lastMenuKey_) co_return;
  co_await tray_->setContextMenu(trayMenuItems(in));
  if (alive) lastMenuKey_ = key;
}

Task<void> DesktopTray::dispatch(std::string key) {
  const Alive alive = lifetime_.token();
  try {
    // Handled before show(), so quitting does not raise the window first.
    if (key == "quit") {
      co_await quit();
      co_return;
    }
    show();
    if (key == "check_updates") {
      checkForUpdatesFromMenu("tray");
      co_return;
    }
    // Without a trial turn-off this falls through to the bound handler below.
    if (key == "vpn_disconnect") {
      if (auto trial = hooks_.trialLines(); trial && trial->turnOff) {
        co_await trial->turnOff();
        co_return;
      }
    }
    if (key == "open") co_return;
    if (handler_) {
      // The copy keeps the callable alive while its task is suspended, even if handler_ is
      // replaced.
      auto handler = handler_;
      co_await handler(key);
    }
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return;
    message_ = tr("tray_operation_failed");
    notifyListeners();
    kTrayLog.debug("action: {}", describeCurrentException().type);
  }
}

}  // namespace quelvo
