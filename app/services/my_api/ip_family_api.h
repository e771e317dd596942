#pragma once
// A service's IP family on the backend.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/ip_family_preference.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class IpFamilyApi {
 public:
  // PUT "/services/<id>/ip-family" {"ipv4_enabled", "ipv6_enabled"}; no account scope, one repeat
  // after a 401 and a successful refresh; the three refusal codes have texts; it never throws.
  static Task<DataOrFailure<IpFamilyPreference>> setIpFamily(std::string serviceId,
                                                             bool ipv4Enabled, bool ipv6Enabled);
};

}  // namespace quelvo
