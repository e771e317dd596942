// The tap handler of desktop notifications: trial end notices, push targets, change-IP and
// renewal targets, and local reminders.
#include <map>

#include "foundation/task.h"
#include "services/startup/startup_seams.h"
#include "services/startup/startup_steps.h"
#include "utils/navigator_ready.h"

namespace quelvo {
namespace {

// Payload and id are taken by value because the coroutine may outlive the tap handler's own
// arguments.
Task<void> openReminder(std::string payload, std::optional<int64_t> id) {
  auto& s = startupSeams();
  if (!navigatorOfKey(oskelNavigatorKey())) co_return;
  std::optional<LoggedReminder> reminder;
  if (id) {
    // There is no early exit, so with duplicate ids the last logged one wins. It is marked read
    // even when nothing is shown afterwards.
    for (const auto& r : s.loggedReminders())
      if (r.id == *id) reminder = r;
    if (reminder) s.markReminderRead(reminder->id);
  }
  if (!oskelNavigatorKey().currentElement()) co_return;
  // Without a logged reminder no page opens, whatever action the rule answers; the default rule
  // never answers the checkout one.
  const std::string action = s.reminderTapAction(reminder.has_value(), payload);
  if (action == "showText" && reminder) {
    co_await s.showNotificationText(reminder->title, reminder->body, "reminder", reminder->firesAt);
  } else if (action == "showTextWithCheckout" && reminder) {
    co_await s.showNotificationWithCheckout(reminder->firesAt, reminder->body,
                                            reminderCategoryName(reminder->category), payload,
                                            "reminder", reminder->title, true);
  }
}

}  // namespace

// Tries the payload kinds in a fixed order and stops at the first match; anything unmatched is
// treated as a reminder. The nopayEndTapped and push target branches return before
// reportPushOpened, so only the later kinds are reported from here.
void openFromNotification(std::string payload, std::optional<int64_t> id) {
  auto& s = startupSeams();
  if (s.trayReady()) s.showWindow();
  if (auto kind = s.nopayEndKind(payload)) {
    s.nopayEndTapped(*kind);
    return;
  }
  if (payload.starts_with("push_target_v1:")) {
    spawn(s.openLocalPushTarget(payload), "push target");
    return;
  }
  const std::map<std::string, std::string> data{{"payload", payload}};
  s.reportPushOpened(data, "local");
  if (auto service = changeIpServiceId(payload)) {
    spawn(s.enqueueChangeIp(*service), "change ip");
    return;
  }
  if (auto service = s.renewalServiceId(payload)) {
    s.reportGiftRenewTap(data);
    spawn(s.enqueueServiceRenewal(*service, s.renewalWantsAutorenew(data)), "renewal");
    return;
  }
  spawn(openReminder(std::move(payload), id), "reminder");
}

}  // namespace quelvo
