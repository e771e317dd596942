#pragma once
// The tray's context menu as a pure function of what it shows, with the key that tells whether
// anything changed since the last menu sent.
#include <string>
#include <vector>

#include "platform/tray.h"

namespace quelvo {

struct TrayMenuInputs {
  std::string state;
  std::string statusLine, line1, line2;
  bool signedIn = false;
  bool mainActionEnabled = false;
  bool handlerBound = false;
  int unread = 0;
  bool updateItem = false;
  bool inboxItem = true;
  bool helpItem = true;
  int relabelCounter = 0;
  // The trial offers its own turn-off: the main entry stops it, whoever is signed in.
  bool trialTurnOff = false;
};

std::string trayMenuKey(const TrayMenuInputs& in);
std::vector<TrayMenuItem> trayMenuItems(const TrayMenuInputs& in);

}  // namespace quelvo
