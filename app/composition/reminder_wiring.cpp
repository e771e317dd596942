/*
 * Adapts the reminder scheduler, the store of dismissed notices and the pending checkout resolver
 * to the function types their neighbours' seams expect. The adapters keep no state and look the
 * singletons up when called. Work that is a task is spawned where the seam's caller is
 * synchronous, and returned where the caller can await it.
 */
#include "composition/reminder_wiring.h"

#include "pages/home/home_listeners.h"
#include "pages/home/home_seams.h"
#include "services/checkout_action.h"
#include "services/notifications/pending_checkout_resolver.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/startup/startup_seams.h"
#include "services/suspended_notice_dismissals.h"
#include "widgets/suspended_services/suspended_seams.h"

namespace quelvo {
namespace {

// Start-up has no services to offer, so this refresh passes none; home's variant below hands over
// its list and the account scope.
void remindersRefresh() { ReminderScheduler::instance().refresh(); }

void remindersRefreshWith(ActiveServiceList services, ReminderAccountScope scope) {
  ReminderScheduler::instance().refresh({.services = std::move(services), .scope = scope});
}

void remindersClearAccount() {
  // Spawned, not awaited: the caller goes on before the account's state is known to be cleared.
  spawn(ReminderScheduler::instance().clearAccountState(), "reminder account clear");
}

// The checkout notices ask without services: a remembered checkout is never taken as paid.
Task<std::optional<ResolvedCheckout>> remindersResolveCheckout() {
  return PendingCheckoutResolver::resolve({});
}

std::vector<SuspendedService> remindersSuspendedVisible(std::vector<SuspendedService> services) {
  return SuspendedNoticeDismissals::instance().visible(services);
}

void remindersSuspendedDismiss(std::vector<SuspendedService> services) {
  SuspendedNoticeDismissals::instance().dismiss(services);
}

void remindersLoadDismissals() {
  spawn(SuspendedNoticeDismissals::instance().load(), "suspended notice dismissals");
}

Subscription remindersListenDismissals(HomeListener listener) {
  // The subscription is returned and not kept here, so how long the listener stays is up to the
  // caller.
  return SuspendedNoticeDismissals::instance().revision().addListener(std::move(listener));
}

}  // namespace

void installReminders() {
  startupSeams().refreshReminders.install(remindersRefresh);
  homeSeams().reminderRefresh.install(remindersRefreshWith);
  homeListenerSeams().clearReminderAccountState.install(remindersClearAccount);
  homeNoticeSeams().suspendedVisible.install(remindersSuspendedVisible);
  homeNoticeSeams().suspendedDismiss.install(remindersSuspendedDismiss);
  homeSeams().loadSuspendedNoticeDismissals.install(remindersLoadDismissals);
  homeSeams().listenSuspendedNoticeDismissals.install(remindersListenDismissals);
  checkoutActionSeams().resolvePendingCheckout.install(remindersResolveCheckout);
}

}  // namespace quelvo
