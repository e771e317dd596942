/*
 * Turns one set of inputs into the menu entries and into a text key that stands for them. The tray
 * compares the key with that of the last menu sent and skips sending when they are equal. An input
 * that affects the entries therefore has to be part of the key too.
 */
#include "services/tray/tray_menu.h"

#include "localization/translations.h"

namespace quelvo {

std::string trayMenuKey(const TrayMenuInputs& in) {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  // The translated "tray_open" stands in for the language: when its text changes, the key changes
  // and the menu is sent again.
  return std::to_string(in.relabelCounter) + "|" + in.state + "|" + in.statusLine + "|" + in.line1 +
         "|" + in.line2 + "|" + b(in.signedIn) + "|" + b(in.mainActionEnabled) + "|" +
         b(in.handlerBound) + "|" + std::to_string(in.unread) + "|" + tr("tray_open") + "|" +
         b(in.updateItem) + "|" + b(in.inboxItem) + "|" + b(in.helpItem) + "|" + b(in.trialTurnOff);
}

std::vector<TrayMenuItem> trayMenuItems(const TrayMenuInputs& in) {
  std::vector<TrayMenuItem> items;
  // Rows with an empty key are disabled and serve as plain text.
  items.push_back({"", "QuelvoVPN", false});
  items.push_back({"", in.statusLine, false});
  if (!in.line1.empty()) items.push_back({"", in.line1, false});
  if (!in.line2.empty()) items.push_back({"", in.line2, false});
  items.push_back(TrayMenuItem::separatorItem());

  const bool connected = in.state == "connected";
  const bool connecting = in.state == "connecting";
  TrayMenuItem main;
  if (in.trialTurnOff) {
    // Mostly guests run a trial, and the tray's own poll does not see its tunnel.
    main = {"vpn_disconnect", tr("tray_disconnect"), true};
  } else if (in.signedIn) {
    // "error" shares the key "vpn_connect" with the idle states; just its label differs, as a
    // retry.
    main.key = connected ? "vpn_disconnect" : connecting ? "vpn_cancel" : "vpn_connect";
    main.label = tr(connected             ? "tray_disconnect"
                    : connecting          ? "tray_cancel"
                    : in.state == "error" ? "tray_retry"
                                          : "tray_connect");
    // Disconnect and cancel ignore mainActionEnabled, so a running attempt can be stopped while
    // connecting is disallowed. In "unknown" the entry is disabled.
    main.enabled = in.handlerBound &&
                   (connected || connecting || (in.mainActionEnabled && in.state != "unknown"));
  } else {
    main.key = "vpn";
    main.label = tr("tray_login");
    main.enabled = in.handlerBound;
  }
  items.push_back(main);
  items.push_back({"choose", tr("tray_choose"), in.signedIn && in.handlerBound});
  items.push_back(TrayMenuItem::separatorItem());
  items.push_back({"open", tr("tray_open"), true});
  items.push_back({"settings", tr("tray_settings"), true});
  std::string inbox = tr("tray_inbox");
  // Three unread messages add " (3)"; zero adds nothing.
  if (in.unread >= 1) inbox += " (" + std::to_string(in.unread) + ")";
  if (in.inboxItem) items.push_back({"inbox", inbox, true});
  if (in.updateItem) items.push_back({"check_updates", tr("update_menu_check"), true});
  if (in.helpItem) items.push_back({"help", tr("tray_help"), true});
  items.push_back(TrayMenuItem::separatorItem());
  items.push_back({"quit", tr("tray_quit"), true});
  return items;
}

}  // namespace quelvo
