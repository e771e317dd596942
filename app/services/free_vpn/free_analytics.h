#pragma once
// The free tariff's door to the telemetry pipeline: every free event, wherever it is raised, is
// recorded here without waiting, and a failing write never reaches the caller.
#include <functional>
#include <string>

#include "foundation/task.h"
#include "services/free_vpn/free_analytics_events.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

class FreeAnalytics {
 public:
  using Recorder = std::function<Task<void>(std::string name, TelemetryProps props)>;

  // Hands the event on unchanged; the pipeline adds its common fields.
  static void track(std::string name, TelemetryProps props = TelemetryProps::object());

  // Tests replace the pipeline's recorder; none restores it.
  static void setRecorderForTest(Recorder recorder);
};

}  // namespace quelvo
