#pragma once
// Shows the plan's renewal reminders while the program runs. This desktop's notification server
// keeps no schedule of its own, so the reminder due next waits on a timer and is shown at its time
// through the notifier, for the account that planned it (which logs it, so that its tap is
// honoured). Every new plan replaces the waiting reminders; one the plan dropped is not shown.
#include <optional>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "services/notifications/reminder_account.h"
#include "services/notifications/reminder_plan.h"

namespace quelvo {

// Shown reminders are a background behaviour: off in tests unless a test turns them on.
inline TestModeSwitch reminderDeliverySwitch;

class ReminderDelivery {
 public:
  static ReminderDelivery& instance();
  static void resetForTest();

  // Follows the reminder scheduler's plan from now on (once; later calls do nothing).
  void start();
  // The renewal reminders still to show, earliest first.
  const std::vector<PlannedNotification>& waiting() const { return waiting_; }

 private:
  void _follow();
  void _arm();
  void _fire();

  bool started_ = false;
  std::vector<PlannedNotification> waiting_;
  std::optional<ReminderAccountScope> scope_;
  std::optional<TimerHandle> timer_;
  Subscription plan_;
};

}  // namespace quelvo
