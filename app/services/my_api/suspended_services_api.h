#pragma once
// The account's suspended services.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

struct SuspendedServicesArgs {
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
};

class SuspendedServicesApi {
 public:
  // GET "/services/suspended": the list, or nothing on any failure.
  static Task<std::optional<std::vector<SuspendedService>>> getSuspendedServices(
      SuspendedServicesArgs args = {});
};

}  // namespace quelvo
