#pragma once
// The location split requests below "/split-tunneling".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/my_api/split_routing_calls.h"

namespace quelvo {

class LocationSplitApi {
 public:
  // base + "/split-tunneling" + suffix: the whole success envelope, or throws StateError ("Routing
  // unavailable", "Invalid split tunneling response", "Account request superseded") or
  // SplitRequestRejected. The caller's currentness test is required.
  static Task<nlohmann::json> locationSplitRequest(std::string suffix, AccountRequestScope scope,
                                                   std::function<bool()> isCurrent,
                                                   LocationSplitRequestArgs args = {});
  // Another platform's split intent path; on this desktop it always throws.
  static Task<nlohmann::json> _physicalSplitRequest(AccountRequestScope scope,
                                                    std::function<bool()> isCurrent);
};

}  // namespace quelvo
