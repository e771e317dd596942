#pragma once
// One company of the signed-in user: the work VPNs it grants (a tap selects one on home), the
// user's requests to its administrator with their replies, and a form for a new request. The page
// belongs to the account revision it was opened at and shows only a notice after a change.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "models/speed_limit.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr std::size_t kCompanyRequestMaxLength = 5000;

Widget MakeCompanyDetails(nlohmann::json company, int64_t revision);

// The neighbours the grant cards read, answering nothing until they exist.
struct CompanyDetailsSeams {
  // The service of the running tunnel.
  std::function<std::optional<std::string>()> activeServiceId;
  // The service selected on the home screen.
  std::function<std::optional<std::string>()> homeSelectedServiceId;
  // The received speed-limit note of a company grant.
  std::function<Widget(const SpeedLimitValue&)> speedLimitNote;
};
CompanyDetailsSeams& companyDetailsSeams();
void resetCompanyDetailsSeamsForTest();

}  // namespace quelvo
