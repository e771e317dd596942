#pragma once
// A running operation on a service's server (restart, redeploy, new IP, ...), as the services list
// carries it under "operation".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "models/record_json.h"

namespace quelvo {

enum class ServiceOperationKind { restart, redeploy, reinstall, changeLocation, changeIp, other };

std::string_view wireName(ServiceOperationKind kind);
// Zero when no duration is expected.
std::chrono::seconds expectedDuration(ServiceOperationKind kind);

struct ServiceOperationKindParser {
  // The exact wire name, no case folding; anything else is `other`.
  static ServiceOperationKind parse(std::string_view text);
};

struct ServiceOperation {
  ServiceOperationKind kind = ServiceOperationKind::other;
  std::optional<std::chrono::system_clock::time_point> since;
  std::string phase;  // the backend's sub-step

  std::string messageKey() const;

  // None for a value that is not an object or has no "kind".
  static std::optional<ServiceOperation> fromJson(const RecordJson& value);
  RecordJson toJson() const;

  bool operator==(const ServiceOperation&) const = default;
};

}  // namespace quelvo
