#pragma once
// Which past-due services the past-due sheet offers: a web subscription whose automatic charge
// failed, able to be re-bound or paid once, with the date until which the VPN keeps working.
// Pure selection, no state.
#include <optional>
#include <string>
#include <vector>

#include "models/active_service.h"
#include "models/recurring_subscription.h"

namespace quelvo {

struct PastDueEntry {
  using Time = std::chrono::system_clock::time_point;
  ActiveServicePtr service;
  RecurringSubscription subscription;
  bool canRebind = false;
  bool canPayOnce = false;
  std::optional<Time> accessUntil;
  bool chargeNow = false;
  std::optional<Time> chargeAt;

  // The subscription's "renewal_service_id" when it is 1 or more, else the service's id.
  std::string renewalServiceId() const;
};

class PastDuePrompt {
 public:
  // Billing issue "past_due", neither guest nor external, not free by any of its tests.
  static bool isCandidate(const ActiveService& service);
  // The first past-due gateway subscription that names the service.
  static std::optional<RecurringSubscription> _subscriptionOf(
      const ActiveService& service, const std::vector<RecurringSubscription>& subscriptions);
  // The offered entries, those that can be re-bound first, otherwise in list order.
  static std::vector<PastDueEntry> entries(const ActiveServiceList& services,
                                           const std::vector<RecurringSubscription>& subscriptions);
};

}  // namespace quelvo
