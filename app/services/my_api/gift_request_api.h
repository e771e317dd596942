#pragma once
// The gifts family of requests; they never raise.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class GiftRequestApi {
 public:
  // One request below "/gifts": with `auth` for the scope's account (captured when none is
  // given) and superseded once it or the guard goes; without `auth` a public request. 2xx is
  // the unwrapped body object, any other status a failure with the backend's code and details.
  static Task<DataOrFailure<nlohmann::json>> giftRequest(
      std::string method, std::string path, std::optional<AccountRequestScope> scope = std::nullopt,
      bool auth = true, std::optional<nlohmann::ordered_json> body = std::nullopt,
      std::function<std::optional<bool>()> isCurrent = {});
  // The public send: only GET "/gifts/catalog" goes first with the bearer of a signed-in account
  // and once more without it after a 401, 403 or transport error.
  static Task<HttpResponse> _publicGiftRequest(std::string path, std::string method,
                                               std::optional<nlohmann::ordered_json> body,
                                               HttpHeaders headers);
};

}  // namespace quelvo
