#pragma once
// What the device tells the backend when a fix attempt starts: the platform, the application and
// the network type, the service's recorded connect outcomes and, once measured, the network facts.
#include <optional>
#include <string>
#include <vector>

#include "features/autofix/autofix_network.h"
#include "features/autofix/autofix_trigger.h"
#include "foundation/scheduler.h"
#include "models/record_json.h"

namespace quelvo {

inline constexpr auto kAutofixNetworkTypeLimit = std::chrono::seconds(3);
inline constexpr const char* kAutofixFallbackProtocol = "quelvo-kestrix";

struct AutofixDeviceReport {
  std::string platform = "linux";
  std::string appVersion;
  std::string networkType = "unknown";
  std::string deviceId;
  std::string currentProtocol;
  std::optional<WallTime> measuredAt;
  std::vector<AutofixProtocolOutcome> protocols;  // newest first
  std::optional<bool> directInternet;
  std::optional<bool> tunnelInternet;
  std::vector<AutofixReachProbe> probes;

  // A copy with the facts merged in; the report itself without facts.
  AutofixDeviceReport withNetwork(const std::optional<AutofixNetworkFacts>& facts) const;
  RecordJson toJson() const;
};

}  // namespace quelvo
