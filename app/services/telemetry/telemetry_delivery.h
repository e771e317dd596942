#pragma once
// Delivery of telemetry to the backend: POST "/events" under the API base in use, through the
// shared client (client headers, reconnect hold, fail-over). Account events carry the bearer
// token; anonymous ones do not. Nothing here throws: failures count nothing as consumed.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

class TelemetryDelivery {
 public:
  // The ids the backend consumed: acknowledged and dropped ones alike.
  static Task<std::set<std::string>> sendDiagnosticBatch(
      std::optional<std::string> owner, std::string deviceId,
      std::vector<nlohmann::ordered_json> events);
  static Task<bool> sendTrialOfferEvent(std::string owner, nlohmann::ordered_json event,
                                        std::optional<std::string> deviceId);
  static Task<bool> sendAnonymousEvent(std::string deviceId, nlohmann::ordered_json event);
  // The test of a single-event answer.
  static bool eventsConsumed(const nlohmann::json& body);
};

}  // namespace quelvo
