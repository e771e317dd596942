#pragma once
// The reminder plan of the signed-in account. On this desktop the plan stays in memory: nothing is
// handed to the notifier; the notification settings page shows its size. The planning passes that
// fill it are not built yet, so the plan stays empty.
#include <vector>

#include "services/notifications/reminder_plan.h"

namespace quelvo {

class ReminderScheduler {
 public:
  static ReminderScheduler& instance() {
    static ReminderScheduler scheduler;
    return scheduler;
  }
  // The current plan, without suspension announcements.
  const std::vector<PlannedNotification>& plan() const { return plan_; }

  // Tests: the plan as a pass would leave it.
  void _setPlan(std::vector<PlannedNotification> plan) { plan_ = std::move(plan); }

 private:
  std::vector<PlannedNotification> plan_;
};

}  // namespace quelvo
