#pragma once
// The backend calls of the change-location page: the locations one service may move to, and the
// move itself (with the closed-from-Russia check). Account calls go through
// MyAPI::_callerAccountRequest; none of them throws.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "models/gateway_refusals.h"
#include "models/vpn_package_model.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// The two flags of a move request: the closed-location check, and its acceptance after the
// user agreed to a closed location.
struct RuClosedRequestFlags {
  bool ruOpenCheck = true;
  bool acceptClosed = false;
};

class ChangeLocationApi {
 public:
  // GET "/services/<id>/available-locations".
  static Task<DataOrFailure<std::vector<VpnCountry>>> getAvailableLocations(
      std::string serviceId, AccountRequestScope scope, OwnerTest isCurrent);
  // POST "/services/<id>/change-location". A refusal of a location closed from Russia carries
  // the backend's answer (nlohmann::json) as details.
  static Task<DataOrFailure<Nothing>> changeLocation(RuClosedRequestFlags flags,
                                                     AccountRequestScope scope, std::string cityId,
                                                     std::string groupId, OwnerTest isCurrent,
                                                     std::string serviceId);
};

}  // namespace quelvo
