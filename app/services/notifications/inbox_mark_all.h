#pragma once
// Mark-all-read across both feeds and the logged reminders: one run per owner and account
// revision, the backend's receipt checked, then both feeds re-read strictly and the delivered
// reminders marked; each step re-tests the caller's scope.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/inbox_read_all.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

class InboxMarkAll {
 public:
  static Task<InboxMarkAllResult> run(AccountRequestScope scope);

  using CurrentTest = std::function<bool()>;
  using RemoteStep = std::function<Task<std::optional<InboxReadAllReceipt>>()>;
  using Reconciliation = std::function<Task<std::vector<bool>>()>;
  static Task<InboxMarkAllResult> execute(CurrentTest isCurrent, RemoteStep remote,
                                          Reconciliation reconcile);
  static bool running(const std::string& runKey);
  static void resetForTest();
};

}  // namespace quelvo
