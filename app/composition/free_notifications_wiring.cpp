#include "composition/free_notifications_wiring.h"

#include "pages/free_vpn_page/free_vpn_page.h"
#include "services/notifications/local_notifier.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/push_registrar.h"

namespace quelvo {
namespace {

Task<FreeNotificationSettings> loadFreeNotificationSettings() {
  auto loading = NotificationSettingsStore::load();
  const NotificationSettings stored = co_await loading;
  FreeNotificationSettings free;
  free.enabled = stored.enabled;
  free.email = stored.emailEnabled;
  free.onboarding = stored.allows(ReminderCategory::onboarding);
  free.checkout = stored.allows(ReminderCategory::checkout);
  free.renewal = stored.allows(ReminderCategory::renewal);
  free.reengagement = stored.allows(ReminderCategory::reengagement);
  free.permissionRequested = stored.permissionRequested;
  co_return free;
}

// The free page only ever turns everything on: the owner's other choices (frequency, quiet hours)
// stay as stored.
Task<void> saveFreeNotificationSettings(FreeNotificationSettings free) {
  auto loading = NotificationSettingsStore::load();
  NotificationSettings stored = co_await loading;
  if (free.enabled && free.email && free.allCategoriesOn()) stored = stored.withAllEnabledForFree();
  stored.permissionRequested = stored.permissionRequested || free.permissionRequested;
  auto saving = NotificationSettingsStore::save(stored);
  co_await saving;
}

Task<bool> freeNotificationPermissionDenied() {
  co_return LocalNotifier::instance().checkPermission() == NotificationPermission::denied;
}

Task<bool> freeNotificationPermissionGranted() {
  co_return LocalNotifier::instance().requestPermission() != NotificationPermission::denied;
}

}  // namespace

void installFreeNotificationSettings() {
  auto& seams = freeNotificationSeams();
  seams.load.install(loadFreeNotificationSettings);
  seams.save.install(saveFreeNotificationSettings);
  seams.permissionDenied.install(freeNotificationPermissionDenied);
  seams.requestPermission.install(freeNotificationPermissionGranted);
  seams.registerPush.install(PushRegistrar::registerIfSignedIn);
}

}  // namespace quelvo
