#pragma once
// What the settings hub opens and shows of its neighbours. Its pages are found by route in the
// page registry (a row whose route has no page is not shown); a neighbour's state stands behind a
// seam with an inert default that reads as the desktop shows it without that neighbour. Each
// module installs its own behaviour from its install function, so the hub includes no
// neighbour's header. Tests `replace` a seam (null puts the installed default back).
#include <functional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/account_info_model.h"
#include "services/startup/startup_seams.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/widget.h"

namespace quelvo {

struct SettingsSeams : SeamTable {
  // ---- neighbours' state ----
  // The notification master switch of the current owner (on without notification settings).
  Seam<Task<bool>()> notificationsEnabled;
  // Told whenever the stored notification settings change.
  ChangeNotifier notificationSettingsChanged;
  // The premium protocol's diagnostic mode: "auto", "u1" or "u2".
  Seam<Task<std::string>()> kestrixDiagnosticMode;
  // Whether the server allows the Happ connection settings (follows HappConnectPolicy).
  ValueNotifier<bool> happServerEnabled{true};
  // The account card's data at an unchanged revision, for the Happ policy.
  Seam<void(const AccountInfo&, int64_t)> happApplyAccountInfo;
  // The company accounts: told on every change, and whether their entry shows.
  ChangeNotifier businessChanged;
  Seam<bool()> businessEntryVisible;
  // Whether this platform has the battery-saver row (never on this desktop).
  Seam<bool()> batterySaverRowShown;
  // Stores the battery-saver flag; answers whether that worked.
  Seam<Task<bool>(bool)> setBatterySaver;

  SettingsSeams();

  // Tests: a fresh table with only the inert defaults.
  static void resetForTest();

 private:
  Subscription happServerFollow_;
};

SettingsSeams& settingsSeams();

class PageRegistry;
// The hub's own pages that exist on this desktop.
void installSettingsPages(PageRegistry& pages);

}  // namespace quelvo
