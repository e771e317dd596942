#include "services/notifications/inbox_sync.h"

#include <exception>
#include <functional>

#include "foundation/log.h"
#include "services/announcements/announcements.h"
#include "services/notifications/inbox_unread.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

constexpr Logger kInboxSyncLog("Inbox");

struct InboxSyncState {
  int64_t pushEpoch = 0;
  TimerHandle retryTimer;
};

InboxSyncState& inboxSyncState() { return lastingProcessInstance<InboxSyncState>(); }

Task<void> inboxSyncQuietly() {
  try {
    auto refreshing = InboxSync::refresh();
    co_await refreshing;
  } catch (const std::exception& e) {
    kInboxSyncLog.debug("sync failed: {}", e.what());
  }
}

void inboxSyncScheduleRetry(size_t i, int64_t epoch);

Task<void> inboxSyncRetry(size_t i, int64_t epoch) {
  auto refreshing = inboxSyncQuietly();
  co_await refreshing;
  if (inboxSyncState().pushEpoch == epoch && i + 1 < kInboxPushRetryDelays.size()) {
    inboxSyncScheduleRetry(i + 1, epoch);
  }
}

void inboxSyncScheduleRetry(size_t i, int64_t epoch) {
  auto& s = inboxSyncState();
  s.retryTimer.cancel();
  s.retryTimer = scheduler().after(kInboxPushRetryDelays[i], [i, epoch] {
    if (inboxSyncState().pushEpoch != epoch) return;
    spawn(inboxSyncRetry(i, epoch), "inbox push retry");
  });
}

}  // namespace

Task<void> InboxSync::refresh() {
  auto announcements = Announcements::refresh(true);
  auto notifications = ServerNotifications::refresh(true);
  std::exception_ptr error;
  try {
    co_await announcements;
  } catch (...) {
    error = std::current_exception();
  }
  try {
    co_await notifications;
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  if (error) std::rethrow_exception(error);
  auto asserting = AppBadge::assertNow();
  co_await asserting;
}

Task<void> InboxSync::receivedPush() {
  auto& s = inboxSyncState();
  const int64_t epoch = ++s.pushEpoch;
  s.retryTimer.cancel();
  auto refreshing = inboxSyncQuietly();
  co_await refreshing;
  if (inboxSyncState().pushEpoch == epoch) inboxSyncScheduleRetry(0, epoch);
}

int64_t InboxSync::_pushEpoch() { return inboxSyncState().pushEpoch; }

void InboxSync::resetForTest() {
  auto& s = inboxSyncState();
  s.retryTimer.cancel();
  s = InboxSyncState();
}

Task<void> macosInboxBackgroundMessage() { return InboxSync::receivedPush(); }

}  // namespace quelvo
