/*
 * Asks the backend for waiting login approvals and turns the first usable entry into the pending
 * device-link code. Calls while signed out, during a running check or too soon after the last one
 * end before any request. State lives in one process-wide record, so codes marked from elsewhere
 * and codes found here share the same set.
 */
#include "services/login_approval_pending.h"

#include <set>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/device_links.h"
#include "services/my_api/device_approval_api.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/app_action_events.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

constexpr Logger kLoginApprovalPendingLog("DEVICE LINK");

struct PendingState {
  std::set<std::string> offered;
  std::optional<MonoTime> lastCheck;
  bool running = false;
};

// Clears the running flag on every way out.
struct Running {
  Running() { processInstance<PendingState>().running = true; }
  ~Running() { processInstance<PendingState>().running = false; }
};

}  // namespace

Task<std::optional<std::string>> LoginApprovalPending::check() {
  auto& s = processInstance<PendingState>();
  if (!MyAPI::auth() || s.running) co_return std::nullopt;
  const MonoTime now = scheduler().now();
  // At exactly 30 s the check goes ahead: after one at 10 s, a call at 39 s is refused and one at
  // 40 s is not.
  if (s.lastCheck && now - *s.lastCheck < kLoginApprovalCheckGap) co_return std::nullopt;
  // Created only past the early returns; otherwise a refused call would, on leaving, clear the
  // flag of the check still in progress.
  Running running;
  // Recorded before the request, so a failed check waits the full gap too.
  s.lastCheck = now;
  try {
    Task<DataOrFailure<std::vector<std::string>>> asking =
        DeviceApprovalApi::loginApprovalPending();
    const auto pending = co_await asking;
    if (!pending.isSuccess() || !pending.value()) co_return std::nullopt;
    std::optional<std::string> code;
    for (const auto& entry : *pending.value()) {
      code = DeviceLinks::codeFromText(entry);
      if (code) break;
    }
    if (!code || s.offered.count(*code)) co_return std::nullopt;
    s.offered.insert(*code);
    AppActionEvents::send("login_approval_pending_opened");
    Task<void> storing = DeviceLinks::instance().setPendingCode(*code);
    co_await storing;
    co_return code;
  } catch (const std::exception& e) {
    kLoginApprovalPendingLog.debug("LoginApprovalPending: {}", e.what());
  }
  co_return std::nullopt;
}

// Makes check() pass over this code from now on; the pending device-link code is not touched.
void LoginApprovalPending::markOffered(const std::string& code) {
  processInstance<PendingState>().offered.insert(code);
}

void LoginApprovalPending::resetForTest() { processInstance<PendingState>() = PendingState{}; }

}  // namespace quelvo
