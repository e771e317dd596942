#include "services/notifications/inbox_mark_all.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "foundation/scheduler.h"
#include "foundation/single_flight.h"
#include "services/announcements/announcements.h"
#include "services/my_api/inbox_api.h"
#include "services/notifications/inbox_unread.h"
#include "services/notifications/reminder_account.h"
#include "services/notifications/reminder_log.h"

namespace quelvo {
namespace {

SingleFlight<std::string, InboxMarkAllResult>& inboxMarkAllPending() {
  static auto* pending = new SingleFlight<std::string, InboxMarkAllResult>();
  return *pending;
}

Task<std::vector<bool>> inboxMarkAllReconcile(AccountRequestScope scope, LoggedReminders snapshot,
                                              LoggedReminder::Time now,
                                              ReminderAccountScope reminderScope) {
  auto announcements = Announcements::refreshReadState(scope);
  auto notifications = ServerNotifications::refreshReadState(scope);
  std::optional<Task<bool>> reminders;
  if (!snapshot.empty()) reminders = ReminderLog::markReadSnapshot(snapshot, now, reminderScope);
  std::vector<bool> results;
  results.push_back(co_await announcements);
  results.push_back(co_await notifications);
  if (reminders) results.push_back(co_await *reminders);
  co_return results;
}

}  // namespace

Task<InboxMarkAllResult> InboxMarkAll::execute(CurrentTest isCurrent, RemoteStep remote,
                                               Reconciliation reconcile) {
  if (!isCurrent()) co_return InboxMarkAllResult::superseded;
  std::optional<InboxReadAllReceipt> receipt;
  try {
    auto sending = remote();
    receipt = co_await sending;
  } catch (const std::exception&) {
    receipt.reset();
  }
  if (!isCurrent()) co_return InboxMarkAllResult::superseded;
  if (!receipt) co_return InboxMarkAllResult::failed;
  std::vector<bool> results;
  try {
    auto reconciling = reconcile();
    results = co_await reconciling;
  } catch (const std::exception&) {
    co_return isCurrent() ? InboxMarkAllResult::reconciliationFailed
                          : InboxMarkAllResult::superseded;
  }
  if (!isCurrent()) co_return InboxMarkAllResult::superseded;
  const bool allGood =
      !results.empty() && std::find(results.begin(), results.end(), false) == results.end();
  if (!allGood) co_return InboxMarkAllResult::reconciliationFailed;
  try {
    auto asserting = AppBadge::assertNow();
    co_await asserting;
  } catch (const std::exception&) {
  }
  co_return isCurrent() ? InboxMarkAllResult::success : InboxMarkAllResult::superseded;
}

Task<InboxMarkAllResult> InboxMarkAll::run(AccountRequestScope scope) {
  if (!scope.isCurrent() || !MyAPI::_accessToken()) {
    return readyTask(InboxMarkAllResult::superseded);
  }
  const std::string key = scope.owner() + ":" + std::to_string(scope.expectedAccountRevision());
  return inboxMarkAllPending().run(key, [scope] {
    const ReminderAccountScope reminderScope = ReminderAccount::capture();
    const auto now = scheduler().wallNow();
    LoggedReminders snapshot;
    for (const auto& r : ReminderLog::items().value()) {
      if (!r.readAt && !r.hidden && r.delivered(now)) snapshot.push_back(r);
    }
    return execute([scope] { return scope.isCurrent(); },
                   [scope] { return InboxApi::markInboxAllRead(scope); },
                   [scope, snapshot, now, reminderScope] {
                     return inboxMarkAllReconcile(scope, snapshot, now, reminderScope);
                   });
  });
}

bool InboxMarkAll::running(const std::string& runKey) {
  return inboxMarkAllPending().inFlight(runKey);
}

void InboxMarkAll::resetForTest() {
  inboxMarkAllPending() = SingleFlight<std::string, InboxMarkAllResult>();
}

}  // namespace quelvo
