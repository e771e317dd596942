#pragma once
// The renewal of a suspended service from home (its notice card and its rows) and the price text
// the suspended rows show.
#include <functional>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "services/my_api/account_request_scope.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct SuspendedRenewalSeams {
  // ServiceRenewalAction::openPage (context, service id, scope, still current): completes when
  // the renewal page returns.
  Seam<Task<void>(BuildContext*, std::string, AccountRequestScope, std::function<bool()>)>
      openRenewalPage;

  SuspendedRenewalSeams();
  static void resetForTest();
};
SuspendedRenewalSeams& suspendedRenewalSeams();

// Opens the service's renewal page and runs reload when it returns, only while the caller's page
// (context, alive while it is mounted) is shown, the scope (captured now when none is given) is the
// current native session and stillRelevant holds; an answer for another account or a replaced
// record is dropped.
Task<void> renewSuspended(BuildContext* context, Alive pageAlive, SuspendedService service,
                          std::function<Task<void>()> reload,
                          std::optional<AccountRequestScope> scope,
                          std::function<bool()> stillRelevant);

// "12.00" -> "12", "12.5" -> "12.50", other text trimmed; " <currency>" only when it is not empty.
std::string tidyServicePrice(const std::string& price, const std::string& currency);

}  // namespace quelvo
