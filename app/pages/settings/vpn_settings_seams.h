#pragma once
// What the kill switch page and the premium protocol's sheets reach outside the settings area, one
// seam each: the engine's on-demand connect, the premium engine's journal and diagnostic mode
// store, and the assistant's draft. A neighbour not built yet stays inert; tests `replace` a seam
// to feed a journal or watch a call (null puts the default back).
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

struct VpnSettingsSeams : SeamTable {
  // Brings the tunnel up after the kill switch was turned on; true when a connect started it.
  Seam<Task<bool>()> connectForOnDemand;
  // The premium engine's journal, oldest first (empty on failure).
  Seam<Task<std::vector<std::string>>()> kestrixDiagnostics;
  Seam<Task<void>()> clearKestrixDiagnostics;
  // Stores the diagnostic mode for the premium engine's next start.
  Seam<Task<void>(std::string)> setKestrixDiagnosticMode;

  VpnSettingsSeams();

  // Tests: a fresh table with only the defaults.
  static void resetForTest();
};

VpnSettingsSeams& vpnSettingsSeams();

}  // namespace quelvo
