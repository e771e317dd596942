/*
 * Connects the free page's notification seams to the stored settings, the local notifier and the
 * push registrar. Loading narrows the full settings to the fields the free page knows; saving
 * merges them back into a freshly loaded record, stores it and then uploads it.
 * installFreeNotificationSettings puts these functions into the seams.
 */
#include "composition/free_notifications_wiring.h"

#include "pages/free_vpn_page/free_vpn_page.h"
#include "services/my_api/my_api.h"
#include "services/my_api/notification_prefs_api.h"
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
// stay as stored. The upload is awaited, so the backend knows before the free connect that
// follows asks for a session.
Task<void> saveFreeNotificationSettings(FreeNotificationSettings free) {
  // Captured before the first wait and used for load, save and upload, so an account switch in
  // between cannot mix two owners' settings.
  const ReminderAccountScope owner = ReminderAccount::capture();
  auto loading = NotificationSettingsStore::load(owner);
  NotificationSettings stored = co_await loading;
  // All three conditions must hold. With email off, for example, the stored choices stay untouched
  // and only permissionRequested below can change.
  if (free.enabled && free.email && free.allCategoriesOn()) stored = stored.withAllEnabledForFree();
  // Once true it stays true: a page that reports false does not erase an earlier request.
  stored.permissionRequested = stored.permissionRequested || free.permissionRequested;
  auto saving = NotificationSettingsStore::save(stored, /*push=*/false, owner);
  co_await saving;
  // Signed out, the local save stands and nothing is uploaded.
  if (!MyAPI::auth()) co_return;
  auto uploading =
      NotificationPrefsApi::saveNotificationPrefs(stored.toServerJson(), owner.revision);
  (void)co_await uploading;
}

Task<bool> freeNotificationPermissionDenied() {
  co_return LocalNotifier::instance().checkPermission() == NotificationPermission::denied;
}

Task<bool> freeNotificationPermissionGranted() {
  // Every answer other than denied counts as a yes.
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
