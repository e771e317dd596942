#pragma once
// The location pickers' split intent calls: the home country the backend knows for the account.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

class SplitIntentApi {
 public:
  SplitIntentApi() = delete;
  // GET "/split-tunneling/intent?lang=<language>": the whole success envelope; nothing for any
  // failure (network, refusal, invalid reply, a superseded scope). Never fails.
  static Task<std::optional<nlohmann::json>> getSplitHome(std::string language,
                                                          AccountRequestScope scope,
                                                          std::function<bool()> isCurrent);
};

}  // namespace quelvo
