#include "composition/notifications_wiring.h"

#include "foundation/notifier.h"
#include "pages/settings/settings_seams.h"
#include "services/my_api/link_sign_in_api.h"
#include "services/my_api/my_api.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/push_registrar.h"
#include "services/notifications/reminder_account.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

Task<bool> ownerNotificationsEnabled() {
  auto loading = NotificationSettingsStore::load();
  const NotificationSettings settings = co_await loading;
  co_return settings.enabled;
}

Task<std::optional<std::string>> notificationsPushToken() { return PushRegistrar::currentToken(); }

void wireNotificationPushHooks() {
  auto& hooks = MyAPI::pushHooks();
  hooks.unregister = PushRegistrar::unregister;
  hooks.registerIfSignedIn = PushRegistrar::registerIfSignedIn;
  LinkSignInApi::loginApprovalPushToken() = notificationsPushToken;
}

}  // namespace

void installNotifications() {
  blockedNoticeSeams().captureOwner.install(ReminderAccount::capture);
  settingsSeams().notificationsEnabled.install(ownerNotificationsEnabled);
  // The hub's notifications pill follows every stored change.
  static auto* settingsForward = new Subscription(NotificationSettingsStore::revision().addListener(
      [] { settingsSeams().notificationSettingsChanged.notifyListeners(); }));
  (void)settingsForward;
  auto& startup = startupSeams();
  startup.registerPushIfSignedIn.install(PushRegistrar::registerIfSignedIn);
  startup.wirePushHooks.install(wireNotificationPushHooks);
}

}  // namespace quelvo
