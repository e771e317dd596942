#pragma once
// The seats of a shared VPN tariff and the requests for more of them.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/shared_capacity.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/my_api/user_text.h"

namespace quelvo {

// A shared VPN refusal: the backend's code and the user text for it.
struct SharedVpnRefusal {
  std::string code;
  UserText message;
};

class SharedCapacityApi {
 public:
  // GET "/shared-vpn/capacity": the seats of a tariff now, or nothing (also in test mode).
  static Task<std::optional<SharedCapacity>> sharedCapacity(std::string pricingId);
  static Task<DataOrFailure<SharedCapacityRequest>> sharedCapacityRequest(int64_t requestId);
  static Task<bool> cancelSharedCapacityRequest(int64_t requestId);
  static std::optional<SharedVpnRefusal> sharedVpnFailure(const nlohmann::json& body);
};

}  // namespace quelvo
