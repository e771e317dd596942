#pragma once
// Remembers, per service, when an operation that makes the backend set a server up anew
// started (purchase, location change, IP change, reinstall), so that the provisioning notice
// can show how long the set-up has run, across restarts too.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class ServerConfigTimer {
 public:
  static constexpr const char* kKeyPrefix = "server_config_start_";

  // Stores the current local time under "server_config_start_" + id.
  static Task<void> saveConfigStartTime(std::string serviceId);
  // None without an entry or when it cannot be read.
  static Task<std::optional<WallTime>> getConfigStartTime(std::string serviceId);
  // Removes the start times of every service not in the set.
  static Task<void> retainOnlyProvisioning(std::set<std::string> serviceIds);
  // "mm:ss"; minutes are not limited to two digits; a negative time shows "00:00".
  static std::string formatTime(int64_t seconds);
};

}  // namespace quelvo
