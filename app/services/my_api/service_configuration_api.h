#pragma once
// The full configuration of a service the services list gave only as a summary: fetched from the
// backend for one protocol, checked, kept in the configuration cache, shared between identical
// callers, bounded to 25 s, with an older copy when the backend is out of reach. A result that
// belongs to an account, session or services list no longer current is dropped as superseded.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

inline constexpr const char* kConfigurationDeadlineReason = "configuration deadline";

struct ServiceConfigurationArgs {
  std::optional<AccountRequestScope> accountScope;
  bool includeQr = false;
  OwnerTest isCurrent;  // false supersedes; true or nothing holds
};

class ServiceConfigurationApi {
 public:
  using Result = DataOrFailure<ActiveServicePtr>;

  // One load, token refresh and retry included.
  static constexpr Duration configurationDeadline = std::chrono::seconds(25);

  // The service with the protocol's artefacts (also with QR images for `includeQr`); a service
  // that is no summary comes back as it is, without a request.
  static Task<Result> getServiceConfiguration(ActiveServicePtr service, std::string protocol,
                                              ServiceConfigurationArgs args = {});
  static Task<Result> _loadServiceConfiguration(ActiveServicePtr service, std::string protocol,
                                                bool includeQr, AccountRequestScope scope,
                                                std::string owner,
                                                std::function<bool()> stillCurrent);
  // Loads under way, by request key (shared by calls without their own scope and test).
  static std::map<std::string, Task<Result>>& _configurationRequests();
  // The JSON text of [revision, generation, owner, (token without an owner), id, version,
  // protocol, includeQr].
  static std::string requestKey(const AccountRequestScope& scope, int64_t generation,
                                const ActiveService& service, const std::string& protocol,
                                bool includeQr);
};

}  // namespace quelvo
