#pragma once
// A service's Happ subscription link and the devices on it.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/happ_sub_link.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class HappLinkApi {
 public:
  // "/services/<id>/sub-link", ".../rotate" and ".../devices/<device id>"; a free service's
  // refusal is the expected failure "sub_link_paid_only". They never throw.
  static Task<DataOrFailure<HappSubLink>> getServiceHappLink(std::string serviceId);
  static Task<DataOrFailure<HappSubLink>> rotateServiceHappLink(std::string serviceId);
  static Task<DataOrFailure<Nothing>> removeServiceHappDevice(std::string serviceId,
                                                              int64_t deviceId);
};

}  // namespace quelvo
