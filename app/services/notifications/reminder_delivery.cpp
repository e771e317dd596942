/*
 * Keeps the renewal reminders of the current plan in fire order and shows them through the
 * notifier with a single timer. A plan change runs _follow, which drops the old timer and list,
 * captures the account and arms the timer for the earliest reminder. When it fires, _fire shows
 * what is due and arms again for the rest. All of this rests on start having subscribed to the
 * scheduler's plan.
 */
#include "services/notifications/reminder_delivery.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "services/notifications/local_notifier.h"
#include "services/notifications/reminder_scheduler.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

constexpr Logger kReminderDeliveryLog("ReminderDelivery");

// Runs detached, so a failure ends here as a log line; the reminder and scope are held by value
// because the caller's copies are gone by the time the notifier answers.
Task<void> reminderDeliveryShow(PlannedNotification reminder, ReminderAccountScope scope) {
  try {
    auto showing = LocalNotifier::instance().showNow(reminder.title, reminder.body,
                                                     static_cast<int>(reminder.id), std::nullopt,
                                                     reminder.payload, scope, reminder.category);
    co_await showing;
  } catch (...) {
    kReminderDeliveryLog.info("reminder {} not shown: {}", reminder.id,
                              describeCurrentException().logLine());
  }
}

}  // namespace

ReminderDelivery& ReminderDelivery::instance() {
  return lastingProcessInstance<ReminderDelivery>();
}

void ReminderDelivery::resetForTest() {
  auto& slot = lastingProcessSlot<ReminderDelivery>();
  // The timer's callback holds a bare pointer to the instance, so it is cancelled before the
  // instance is destroyed.
  if (slot && slot->timer_) slot->timer_->cancel();
  slot.reset();
}

void ReminderDelivery::start() {
  if (started_) return;
  started_ = true;
  plan_ = ReminderScheduler::instance().planRevision().addListener([this] { _follow(); });
  _follow();
}

void ReminderDelivery::_follow() {
  // Everything from the former plan goes first, so the early returns below leave no timer or
  // reminder behind.
  if (timer_) timer_->cancel();
  timer_.reset();
  waiting_.clear();
  scope_.reset();
  if (!reminderDeliverySwitch.on()) return;
  // The renewal reminders: the ones that lead to a service's renewal before (and after) its end.
  for (const auto& r : ReminderScheduler::instance().plan())
    if (r.category == ReminderCategory::renewal) waiting_.push_back(r);
  if (waiting_.empty()) return;
  std::stable_sort(waiting_.begin(), waiting_.end(),
                   [](const auto& a, const auto& b) { return a.fireTime.time < b.fireTime.time; });
  scope_ = ReminderAccount::capture();
  _arm();
}

void ReminderDelivery::_arm() {
  if (waiting_.empty()) return;
  const auto gap = saturatingSince(waiting_.front().fireTime.time, scheduler().wallNow());
  // An overdue reminder waits zero; otherwise the gap is rounded up to a whole Duration unit, as a
  // timer firing a fraction early would find nothing due.
  const Duration wait =
      gap <= decltype(gap)::zero() ? Duration::zero() : std::chrono::ceil<Duration>(gap);
  timer_ = scheduler().after(wait, [this] { _fire(); });
}

void ReminderDelivery::_fire() {
  timer_.reset();
  if (waiting_.empty() || !scope_) return;
  // With reminders at 10:00, 10:05 and 11:00 and a clock at 10:06, the first two are shown and the
  // timer is armed for the third.
  const auto now = scheduler().wallNow();
  // Everything due by now goes out in order; a wall clock that jumped shows what it passed.
  while (!waiting_.empty() && waiting_.front().fireTime.time <= now) {
    PlannedNotification due = waiting_.front();
    waiting_.erase(waiting_.begin());
    // Tested for each reminder; once the account has changed, the rest are dropped and no timer is
    // armed until a new plan arrives.
    if (!scope_->isCurrent()) {
      waiting_.clear();
      return;
    }
    spawn(reminderDeliveryShow(std::move(due), *scope_), "renewal reminder");
  }
  _arm();
}

}  // namespace quelvo
