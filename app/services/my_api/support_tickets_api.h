#pragma once
// The support desk's tickets.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class SupportTicketsApi {
 public:
  // `method` "/support/tickets" + `path` for the scope's account (captured when none is given):
  // every status is an answer, one refresh and replay after a 401, 100 s receive. A text body
  // is decoded as JSON when it is JSON. (0, none) when the scope or `isCurrent` gave out, or on
  // any failure.
  static Task<std::pair<int, std::optional<nlohmann::json>>> supportTicketsRequest(
      std::optional<nlohmann::json> body, std::string method = "GET", std::string path = {},
      std::optional<AccountRequestScope> accountScope = std::nullopt,
      std::function<bool()> isCurrent = {});
};

}  // namespace quelvo
