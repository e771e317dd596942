#pragma once
// A change of a server's IP address.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// The answer to a change of a server's IP address: success, a cooldown (with the seconds until a
// change is allowed, when known) or a failure with its user text.
struct ChangeIpResult {
  bool success = false;
  std::optional<std::string> message;
  bool isCooldown = false;
  std::optional<int64_t> remainingSeconds;

  static ChangeIpResult succeeded() { return {.success = true}; }
  static ChangeIpResult cooldown(std::optional<int64_t> seconds) {
    return {.isCooldown = true, .remainingSeconds = seconds};
  }
  static ChangeIpResult failure(std::string message) { return {.message = std::move(message)}; }
};

class ChangeIpApi {
 public:
  // POST "/services/<id>/change-ip" without body; a 401 refreshes once and repeats once
  // (change_ip_api.cpp). Never raises.
  static Task<ChangeIpResult> changeServiceIp(std::string serviceId);
};

}  // namespace quelvo
