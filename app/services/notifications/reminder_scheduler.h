#pragma once
// Keeps the signed-in account's reminder plan up to date: every change the plan depends on asks
// for a planning pass, and a burst of them settles for 2 s before one pass runs. On this desktop
// the plan stays in memory (the notification settings page shows its size); a pass still syncs
// the settings, maintains the owner's reminder memories and may ask for the permission once.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/held_time.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "models/active_service.h"
#include "services/notifications/checkout_breadcrumb.h"
#include "services/notifications/reminder_account.h"
#include "services/notifications/reminder_plan.h"

namespace quelvo {

inline constexpr auto kReminderRefreshSettle = std::chrono::seconds(2);
inline constexpr auto kReminderServicesLimit = std::chrono::seconds(8);
inline constexpr auto kReminderAccountInfoLimit = std::chrono::seconds(6);
inline constexpr auto kReminderPermissionLead = std::chrono::seconds(604800);

inline constexpr const char* kEverHadServiceKey = "notifications.ever_had_service";
inline constexpr const char* kAccountCreatedAtKey = "notifications.account_created_at";
inline constexpr const char* kFirstSeenNoServiceKey = "notifications.first_seen_no_service";
inline constexpr const char* kBillingIssueSinceKey = "notifications.billing_issue_since.v1";
inline constexpr const char* kSuspendedAnnouncedKey = "notifications.suspended_announced.v1";

// Planning passes are a background scheduler: off in tests unless a test turns them on.
inline TestModeSwitch reminderPassesSwitch;

struct ReminderRefreshArgs {
  std::optional<ActiveServiceList> services;
  std::optional<ReminderAccountScope> scope;
};

class ReminderScheduler {
 public:
  static ReminderScheduler& instance();

  // Asks for a planning pass 2 s after the last request; one during a pass asks for one more.
  void refresh(ReminderRefreshArgs args = {});
  // The purchase page's hooks around a checkout.
  Task<void> onCheckoutStarted(CheckoutBreadcrumb breadcrumb);
  Task<void> onCheckoutFinished();
  // Sign-out: forgets the owner's reminder memories, the breadcrumb and the plan.
  Task<void> clearAccountState();
  // A store trial is on offer: never on this desktop, whose store lists no products.
  static bool storeTrialAvailable();

  // The current plan, without suspension announcements.
  const std::vector<PlannedNotification>& plan() const { return plan_; }
  // Raised by one whenever the plan is replaced.
  ValueNotifier<int64_t>& planRevision() { return planRevision_; }
  bool waiting() const { return timer_.has_value(); }
  bool running() const { return running_; }
  // Passes begun since start (tests and diagnostics).
  int64_t passesStarted() const { return passesStarted_; }

  // Tests: the plan as a pass would leave it.
  void _setPlan(std::vector<PlannedNotification> plan);
  // Tests: forgets every state; a pass still running ends at its next check.
  static void resetForTest();

 private:
  struct PassGuard {
    ReminderAccountScope scope;
    int64_t epoch = 0;
    bool ok() const;
  };
  ReminderScheduler();
  void _subscribe();
  void _timerFired();
  Task<void> _runPass();
  Task<void> _pass(int64_t epoch);
  Task<void> _emptyNotifierPlan(ReminderAccountScope scope);
  Task<std::optional<ActiveServiceList>> _services(PassGuard guard);
  Task<void> _askPermissionIfDue(PassGuard guard, NotificationSettings settings,
                                 std::vector<PlannedNotification> plan);

  std::optional<TimerHandle> timer_;
  bool running_ = false;
  bool rerunRequested_ = false;
  std::optional<ActiveServiceList> cachedServices_;
  std::vector<PlannedNotification> plan_;
  ValueNotifier<int64_t> planRevision_{0};
  int64_t passesStarted_ = 0;
  int64_t epoch_ = 0;
  std::vector<Subscription> subscriptions_;
};

// ---- the pass's gathered inputs (reminder_pass_inputs.cpp) ----

// The registration time: the stored creation time, else the account info's (stored then), else
// for an account without services the first time one was seen.
Task<std::optional<HeldTime>> reminderRegistrationTime(ReminderAccountScope scope,
                                                       bool hasServices);
// The account's suspended services as the plan reads them; the announced list goes when none.
Task<std::vector<SuspendedReminderService>> reminderSuspendedServices(ReminderAccountScope scope);
// When this device first saw each current billing issue, written back every pass.
Task<std::map<std::string, HeldTime>> reminderBillingIssueTimes(ReminderAccountScope scope,
                                                                ActiveServiceList services);
// The stored "id|local time" entries that read back.
std::map<std::string, HeldTime> reminderBillingEntries(const std::vector<std::string>& stored);
// Removes the owner's reminder memories and settings, stopping once the scope ends.
Task<void> reminderClearOwnerKeys(ReminderAccountScope scope);
// The plan's form of an active service.
ReminderService reminderServiceOf(const ActiveService& service,
                                  const std::map<std::string, HeldTime>& billingSince);

}  // namespace quelvo
