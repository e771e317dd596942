#pragma once
// The backend's progress in setting up a service's server. It remembers when it was received so
// the elapsed time keeps growing between two reads of the services list.
#include <chrono>
#include <optional>
#include <string>

#include "models/record_json.h"

namespace quelvo {

inline constexpr auto kProvisioningDefaultEta = std::chrono::seconds(900);
inline constexpr auto kProvisioningDefaultOverdueAfter = std::chrono::seconds(1800);

struct ServiceProvisioning {
  using Time = std::chrono::system_clock::time_point;

  std::optional<Time> startedAt;
  std::optional<std::chrono::seconds> elapsed;
  Time receivedAt;
  std::chrono::seconds eta = kProvisioningDefaultEta;
  std::chrono::seconds overdueAfter = kProvisioningDefaultOverdueAfter;
  bool overdue = false;
  bool siblingReadyAvailable = false;
  std::optional<std::string> siblingRegion;

  // None for a value that is not an object. A missing "received_at" is the scheduler's wall clock.
  static std::optional<ServiceProvisioning> fromJson(const RecordJson& value);
  RecordJson toJson() const;

  std::optional<std::chrono::seconds> elapsedAt(Time moment) const;
  bool isOverdueAt(Time moment) const;

  bool operator==(const ServiceProvisioning&) const = default;
};

}  // namespace quelvo
