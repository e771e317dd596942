#pragma once
// Telemetry is off while the process runs under the test environment. Each behaviour has its own
// switch so that a test turns on exactly what it covers:
//   TestModeSwitch::Force on(TelemetrySwitches::journal, true);
#include "foundation/test_mode.h"

namespace quelvo {

struct TelemetrySwitches {
  // Events go to the on-disk journal (otherwise to preference outboxes).
  static inline TestModeSwitch journal;
  // Events recorded while signed out, and "first_open".
  static inline TestModeSwitch anonymous;
  // The 60 s / 100 ms follow-up passes while events wait.
  static inline TestModeSwitch periodicFlush;
  // Delivery 3 s after an event (otherwise in a microtask).
  static inline TestModeSwitch coalesce;
  // AppActionEvents records anything at all.
  static inline TestModeSwitch appActions;
  // ClientDiagnostics records its events (they are built either way).
  static inline TestModeSwitch diagnostics;
};

}  // namespace quelvo
