#pragma once
// After each services refresh of home: whether to offer the past-due sheet, at most once per
// account owner and program run, and what its two payment routes do. The paid state is never
// decided here: both routes end by asking the services cache for a refresh.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_api/account_request_scope.h"
#include "services/past_due/past_due_prompt.h"
#include "services/past_due/past_due_sheet_options.h"
#include "widgets/element.h"

namespace quelvo {

class PastDueFlow {
 public:
  // context: home's view context; isCurrent: home is mounted and its services unchanged;
  // homeMounted: home is still there. The user's answer is carried out while home is mounted
  // and the session unchanged, however often home refreshed its services meanwhile; without
  // homeMounted it holds only while isCurrent does.
  static Task<void> maybeShow(BuildContext* context, ActiveServiceList services,
                              AccountRequestScope scope, std::function<bool()> isCurrent,
                              std::function<bool()> homeMounted = {});
  static Task<void> _present(BuildContext* context, std::vector<PastDueEntry> entries,
                             AccountRequestScope scope, std::function<bool()> live);
  static Task<void> _rebind(BuildContext* context, RecurringSubscription subscription,
                            AccountRequestScope scope, std::function<bool()> live);
  static Task<void> _refresh(AccountRequestScope scope, std::function<bool()> live);

  // ---- process-wide state ----
  struct State {
    bool inFlight = false;
    std::optional<std::string> presentedOwner;
    std::optional<std::string> lastKey;
    std::optional<MonoTime> lastCheck;
    // How the last sheet was put away ("close", "button", "swipe"), as reported.
    std::optional<std::string> lastDismissedVia;
  };
  static State& _state();
  static void resetForTest();
};

}  // namespace quelvo
