/*
 * Turns change notices into planning passes, at most one at a time. Settings, account and trial
 * changes call refresh(), which restarts a settle timer; its firing starts _runPass(), or notes a
 * rerun while a pass is running. The account scope ties work to one account, and epoch_ ties it to
 * one life of the singleton between test resets. Code that resumes after an await checks one of
 * them before it touches shared state.
 */
#include "services/notifications/reminder_scheduler.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "services/notifications/notification_settings_store.h"
#include "utils/store_product_mapping.h"

namespace quelvo {
namespace {

constexpr Logger kReminderSchedulerLog("ReminderScheduler");

ReminderScheduler*& reminderSchedulerSlot() {
  static ReminderScheduler* slot = nullptr;
  return slot;
}

}  // namespace

ReminderScheduler::ReminderScheduler() = default;

ReminderScheduler& ReminderScheduler::instance() {
  auto& slot = reminderSchedulerSlot();
  if (slot == nullptr) {
    // Alive for the process: passes and their timers may still refer to it.
    slot = new ReminderScheduler();
    slot->_subscribe();
  }
  return *slot;
}

void ReminderScheduler::resetForTest() {
  auto* s = reminderSchedulerSlot();
  if (s == nullptr) return;
  if (s->timer_) s->timer_->cancel();
  s->timer_.reset();
  s->running_ = false;
  s->rerunRequested_ = false;
  s->cachedServices_.reset();
  s->_setPlan({});
  s->passesStarted_ = 0;
  // The object itself survives, so the raised epoch is what tells an older pass and the older
  // account listener that they are stale. It must rise before _subscribe(), which captures it.
  ++s->epoch_;
  s->subscriptions_.clear();
  // Listeners added to ReminderAccount die with its own reset; subscribe again.
  s->_subscribe();
}

void ReminderScheduler::_subscribe() {
  subscriptions_.push_back(
      NotificationSettingsStore::revision().addListener([this] { refresh(); }));
  subscriptions_.push_back(MyAPI::accountRevision().addListener([this] { refresh(); }));
  subscriptions_.push_back(TrialAtCheckout::changes.addListener([this] { refresh(); }));
  const int64_t epoch = epoch_;
  ReminderAccount::addListener([this, epoch] {
    // This listener leaves no subscription to drop, so after a reset the older one is silenced
    // here by its outdated epoch.
    if (epoch != epoch_) return;
    // The cached services and the plan belong to the former account, so both go at once instead of
    // lasting until the next pass.
    cachedServices_.reset();
    _setPlan({});
    refresh();
  });
}

void ReminderScheduler::_setPlan(std::vector<PlannedNotification> plan) {
  plan_ = std::move(plan);
  // Raised even when the new plan equals the old one.
  planRevision_.setValue(planRevision_.value() + 1);
}

bool ReminderScheduler::PassGuard::ok() const {
  return scope.isCurrent() && epoch == ReminderScheduler::instance().epoch_;
}

void ReminderScheduler::refresh(ReminderRefreshArgs args) {
  const ReminderAccountScope scope = args.scope ? *args.scope : ReminderAccount::capture();
  if (!scope.isCurrent()) return;
  // Stored before the switch is looked at, so the services are kept even while passes are off.
  if (args.services && scope.mayStore()) cachedServices_ = std::move(args.services);
  if (!reminderPassesSwitch.on()) return;
  // Each request restarts the wait: requests at 0 s and 1.5 s give one firing at 3.5 s.
  if (timer_) timer_->cancel();
  timer_ = scheduler().after(kReminderRefreshSettle, [this] { _timerFired(); });
}

void ReminderScheduler::_timerFired() {
  timer_.reset();
  if (running_) {
    // However many firings come during a pass, they leave one flag and so one more pass.
    rerunRequested_ = true;
    return;
  }
  spawn(_runPass(), "reminder pass");
}

Task<void> ReminderScheduler::_runPass() {
  running_ = true;
  ++passesStarted_;
  const int64_t epoch = epoch_;
  try {
    auto passing = _pass(epoch);
    co_await passing;
  } catch (...) {
    rethrowIfCancelled();
    kReminderSchedulerLog.warn("ReminderScheduler: refresh failed: {}",
                               describeException(std::current_exception()).logLine());
  }
  // After a reset running_ may already describe a newer pass, so an outdated one leaves the flags
  // alone.
  if (epoch != epoch_) co_return;
  running_ = false;
  if (rerunRequested_) {
    rerunRequested_ = false;
    // The rerun goes through refresh() and so waits out the settle time again.
    refresh();
  }
}

Task<void> ReminderScheduler::onCheckoutStarted(CheckoutBreadcrumb breadcrumb) {
  // The install attribution's checkout report does nothing on this desktop.
  const ReminderAccountScope scope = ReminderAccount::capture();
  auto saving = CheckoutBreadcrumbStore::save(std::move(breadcrumb), scope);
  co_await saving;
  // The breadcrumb is saved before the pass is asked for; if the account changed meanwhile, no
  // pass is asked for here.
  if (scope.isCurrent()) refresh({.scope = scope});
}

Task<void> ReminderScheduler::onCheckoutFinished() {
  const ReminderAccountScope scope = ReminderAccount::capture();
  auto clearing = CheckoutBreadcrumbStore::clear(scope);
  co_await clearing;
  if (scope.isCurrent()) refresh({.scope = scope});
}

Task<void> ReminderScheduler::clearAccountState() {
  const ReminderAccountScope scope = ReminderAccount::capture();
  if (!scope.isCurrent()) co_return;
  // The memory is emptied before the first await, so the old plan is gone while the stored keys
  // are still being removed.
  cachedServices_.reset();
  _setPlan({});
  auto removing = reminderClearOwnerKeys(scope);
  co_await removing;
  auto clearing = CheckoutBreadcrumbStore::clear(scope);
  co_await clearing;
  if (scope.isCurrent()) refresh({.scope = scope});
}

bool ReminderScheduler::storeTrialAvailable() {
  if (!TrialAtCheckout::allowed()) return false;
  const auto& offers = MyPurch::offers();
  return std::any_of(offers.begin(), offers.end(), [](const StoreOfferRef& offer) {
    // Empty entries and products shared between services do not count as a trial.
    return offer && offer->trial && !isSharedStoreProductId(offer->id());
  });
}

}  // namespace quelvo
