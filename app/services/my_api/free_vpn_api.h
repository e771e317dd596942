#pragma once
// The free tariff's backend calls as home reads them: GET "/free-vpn/<action>" for the
// signed-in account, unwrapped from the success envelope. Every failure is a value whose code is
// the free tariff's reason ("free_network" without any answer, "free_unavailable" when the answer
// names nothing usable); an answer for a superseded account fails with "account_superseded".
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

inline constexpr auto kFreeVpnReceiveLimit = std::chrono::seconds(30);
inline constexpr const char* kFreeInvalidAction = "free_invalid_action";
inline constexpr const char* kFreeUnavailable = "free_unavailable";
inline constexpr const char* kFreeNetwork = "free_network";

class FreeVpnApi {
 public:
  // action: "capabilities", "locations", "status", "session", "refresh", "challenge" or
  // "config"; any other fails at once with "free_invalid_action" and sends nothing. The data is
  // the answer's "data" object; "config" answered with success and no data gives an empty object.
  // No scope: one is captured at the call. stillOwned is tested together with the scope.
  static Task<DataOrFailure<nlohmann::json>> freeVpnRequest(
      std::string action, std::optional<AccountRequestScope> scope, OwnerTest stillOwned);

  // The reason a failure body names: "error": {"code"}, else "error_code", else "code";
  // "free_session_active" reads as "free_session_other_device". None when it names none.
  static std::optional<std::string> reasonOf(const nlohmann::json& body);
};

}  // namespace quelvo
