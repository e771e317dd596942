#pragma once
// The one door to the free tariff's backend paths "/free-vpn/<action>" for the signed-in
// account, unwrapped from the success envelope. Every failure is a value whose code is the free
// tariff's reason ("free_network" without any answer, "free_unavailable" when the answer names
// nothing usable) and whose details are the FreeVpnError; an answer for a superseded account or
// caller fails with "account_superseded".
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/free_vpn/free_vpn_error.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

inline constexpr auto kFreeVpnReceiveLimit = std::chrono::seconds(30);
inline constexpr const char* kFreeInvalidAction = "free_invalid_action";
inline constexpr const char* kFreeUnavailable = "free_unavailable";
inline constexpr const char* kFreeNetwork = "free_network";

// No method: GET without a body, POST with one. An empty query counts as none.
struct FreeVpnRequestOptions {
  std::optional<std::string> method;
  QueryParameters query;
  std::optional<nlohmann::json> body;
};

class FreeVpnApi {
 public:
  // action: "capabilities", "locations", "status", "session", "refresh", "challenge" or
  // "config"; any other fails at once with "free_invalid_action" and sends nothing. The data is
  // the answer's "data" object; "config" answered with success and no data gives an empty object.
  // No scope: one is captured at the call. stillOwned is tested together with the scope.
  static Task<DataOrFailure<nlohmann::json>> freeVpnRequest(
      std::string action, std::optional<AccountRequestScope> scope, OwnerTest stillOwned,
      FreeVpnRequestOptions options = {});

  // The failure of an error: its local text (a known reason never shows the server's message),
  // its reason as the code and the error as the details. Records the error event.
  static DataOrFailure<nlohmann::json> _freeFailure(const FreeVpnError& error,
                                                    FailureCause cause = {});
  // The error of a failed result: its details when they are one, else one made of its code
  // ("free_unavailable" without one) and its message.
  template <class T>
  static FreeVpnError freeErrorOf(const DataOrFailure<T>& failure) {
    return _freeErrorOf(failure.template detailsAs<FreeVpnError>(), failure.code(),
                        failure.message());
  }

  // The reason a failure body names: "error": {"code"}, else "error_code", else "code";
  // "free_session_active" reads as "free_session_other_device". None when it names none.
  static std::optional<std::string> reasonOf(const nlohmann::json& body);

 private:
  static FreeVpnError _freeErrorOf(const FreeVpnError* details,
                                   const std::optional<std::string>& code,
                                   const std::optional<UserText>& message);
};

}  // namespace quelvo
