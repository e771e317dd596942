#pragma once
// The account's active services: one bounded read owned by the account, the partial flag of the
// last answer, and the observer the engine's server family watch sets.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/http/cancel_token.h"
#include "services/my_api/my_api.h"

namespace quelvo {

inline constexpr auto kActiveServicesDeadline = std::chrono::seconds(90);
inline constexpr const char* kActiveServicesDeadlineReason = "active services deadline";

// What the services call needs of other subsystems. Empty means not installed (nothing happens).
struct ServicesHooks {
  // ServiceConfigurationCache::reconcile: drop configurations no service matches any more.
  std::function<Task<void>(const std::string& owner, const ActiveServiceList& services,
                           std::function<bool()> isCurrent)>
      reconcileConfigurations;
  // AppStartTiming::markHomeReady.
  std::function<void()> markHomeReady;
  // The telemetry device id (TrialOfferAnalytics::deviceId).
  std::function<Task<std::string>()> deviceId;
};

struct ActiveServicesArgs {
  std::optional<AccountRequestScope> accountScope;
  bool includeFree = true;
  OwnerTest isCurrent;
};

using ActiveServicesObserver = std::function<void(const ActiveServiceList&)>;

class ActiveServicesApi {
 public:
  static ServicesHooks& servicesHooks();
  // GET "/services/active?view=summary", bounded to 90 s, owned by the account.
  static Task<DataOrFailure<ActiveServiceList>> getActiveServices(ActiveServicesArgs args = {});
  static Task<DataOrFailure<ActiveServiceList>> _getActiveServices(CancelToken cancel,
                                                                   AccountRequestScope scope,
                                                                   std::function<bool()> isCurrent,
                                                                   bool signedOut, bool includeFree,
                                                                   bool refreshAllowed = true);
  static Options _freeAwareAccountOptions(const AccountRequestScope& scope, OwnerTest isCurrent);
  // Whether the last successful services answer said "summary_partial": true.
  static bool lastServicesSummaryPartial();
  // Called with every complete services list; the engine's server family watch sets it.
  static void setActiveServicesObserver(ActiveServicesObserver observer);
};

}  // namespace quelvo
