/*
 * Joins the notification services to the seams of the start-up, home, the settings hub and
 * checkout. Most functions here are thin adapters: they give a service call the signature its seam
 * expects, or spawn a task where the caller is synchronous and cannot wait. State stays in the
 * services, so the adapters read it afresh at each call. installNotifications does all the wiring
 * and ends with the reminders and the free page's settings.
 */
#include "composition/notifications_wiring.h"

#include "composition/free_notifications_wiring.h"
#include "composition/reminder_wiring.h"
#include "features/business/business_state.h"
#include "foundation/notifier.h"
#include "pages/home/home_free_offers.h"
#include "pages/home/home_listeners.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/settings/settings_seams.h"
#include "services/announcements/announcements.h"
#include "services/checkout_action.h"
#include "services/my_api/link_sign_in_api.h"
#include "services/my_api/my_api.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/notifications/inbox_sync.h"
#include "services/notifications/inbox_unread.h"
#include "services/notifications/local_notifier.h"
#include "services/notifications/notice_target.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/push_registrar.h"
#include "services/notifications/reminder_account.h"
#include "services/notifications/reminder_log.h"
#include "services/notifications/reminder_plan.h"
#include "services/notifications/renewal_targets.h"
#include "services/shared_price_hint.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "services/startup/startup_seams.h"
#include "widgets/announcement_bell.h"
#include "widgets/announcements/announcement_popup.h"
#include "widgets/notification_sheet/notice_sheets.h"
#include "widgets/route.h"

namespace quelvo {
namespace {

// Loads the settings at each call, so the answer reflects what is stored then and not at install
// time.
Task<bool> ownerNotificationsEnabled() {
  auto loading = NotificationSettingsStore::load();
  const NotificationSettings settings = co_await loading;
  co_return settings.enabled;
}

Task<std::optional<std::string>> notificationsPushToken() { return PushRegistrar::currentToken(); }

// Only put into a seam by installNotifications; the hooks themselves are set when the start-up
// calls wirePushHooks.
void wireNotificationPushHooks() {
  auto& hooks = MyAPI::pushHooks();
  hooks.unregister = PushRegistrar::unregister;
  hooks.registerIfSignedIn = PushRegistrar::registerIfSignedIn;
  LinkSignInApi::loginApprovalPushToken() = notificationsPushToken;
}

std::optional<std::string> payloadRenewalServiceId(const std::string& payload) {
  return renewalServiceId(payload);
}

// Returns a copy of the rows, so the caller's list does not change with the log.
std::vector<LoggedReminder> publishedReminders() { return ReminderLog::items().value(); }

// The caller knows just the id while markRead wants the row, so the row is looked up first. An id
// that is not in the log does nothing.
void markPublishedReminderRead(int64_t id) {
  for (const auto& row : ReminderLog::items().value()) {
    if (row.id != id) continue;
    spawn(ReminderLog::markRead(row), "reminder read");
    // Ends the search at the first match, so one tap starts one markRead.
    return;
  }
}

// Turns the action into its name, so the start-up seam carries a plain string instead of the
// notification module's enum.
std::string loggedReminderTapAction(bool found, const std::string& payload) {
  return reminderTapActionName(reminderTapAction(found, payload));
}

Task<void> restoreReminderLogFor(ReminderAccountScope scope) { return ReminderLog::restore(scope); }

// The seam also passes a readiness argument, left unnamed because the notifier's init does not
// take it.
Task<void> initLocalNotifier(NotificationTapHandler handler, NotificationReadiness) {
  return LocalNotifier::instance().init(std::move(handler));
}

// Returns before the log is cleared; a caller must not count on an empty log straight afterwards.
void clearReminderLog() { spawn(ReminderLog::clear(), "reminder log clear"); }

Task<void> refreshAnnouncementsFeed() { return Announcements::refresh(); }
Task<void> refreshServerNotificationsFeed() { return ServerNotifications::refresh(); }
void assertInboxBadge() { spawn(AppBadge::assertNow(), "inbox badge"); }
void clearAnnouncementsFeed() { spawn(Announcements::clear(), "announcements clear"); }

// Passes the hints on in the same order. Five of them are strings of one type, so a swapped pair
// would still compile.
NoticeTarget noticeTargetOfHints(std::string category, std::string invoiceId,
                                 std::string templateKey, bool local, std::string payload,
                                 std::string serviceId, std::string title) {
  return noticeTargetFor(category, invoiceId, templateKey, local, payload, serviceId, title);
}

Widget homeAnnouncementBell() { return MakeAnnouncementBell(); }

// Only over home itself: a popup above the sign-in pages would hold up their flow.
void homeAnnouncementPopup(BuildContext* context) {
  Route* route = context != nullptr ? routeOf(*context) : nullptr;
  // Covers a null context, a context outside any route and a route with another one on top; in all
  // three cases no popup is started.
  if (route == nullptr || !route->isCurrent()) return;
  // Handed over as a weak pointer, so the waiting popup task does not keep a closed route alive.
  spawn(maybeShowAnnouncementPopup(route->weak_from_this()), "announcement popup");
}

void wireInboxBusinessSource() {
  auto& source = inboxBusinessSource();
  // The counts are functions and not numbers: with 2 invitations now and 3 later, the inbox gets 2
  // and then 3 without being wired again. The notifier below is what it can listen to for such
  // changes.
  source.invitations = [] { return int64_t(BusinessState::instance().invitations.size()); };
  source.unreadReplies = [] { return int64_t(BusinessState::instance().unreadReplies()); };
  source.notifier = []() -> const ChangeNotifier* { return &BusinessState::instance(); };
}

}  // namespace

void installNotifications() {
  // The function itself is installed, not its result, so the owner is the account at the time of
  // the notice.
  blockedNoticeSeams().captureOwner.install(ReminderAccount::capture);
  installBlockedOsNotifications();
  settingsSeams().notificationsEnabled.install(ownerNotificationsEnabled);
  // The hub's notifications pill follows every stored change (installed again: subscribed again).
  static auto* settingsForward = new Subscription();
  *settingsForward = NotificationSettingsStore::revision().addListener(
      [] { settingsSeams().notificationSettingsChanged.notifyListeners(); });
  // From here on the start-up's seams are filled. Nothing is registered or initialised yet: each
  // function runs when the start-up calls its seam.
  auto& startup = startupSeams();
  startup.registerPushIfSignedIn.install(PushRegistrar::registerIfSignedIn);
  startup.wirePushHooks.install(wireNotificationPushHooks);
  startup.initNotifier.install(initLocalNotifier);
  startup.renewalServiceId.install(payloadRenewalServiceId);
  startup.renewalWantsAutorenew.install(renewalWantsAutorenew);
  startup.reportGiftRenewTap.install(reportGiftRenewTapFromData);
  startup.loggedReminders.install(publishedReminders);
  startup.markReminderRead.install(markPublishedReminderRead);
  startup.reminderTapAction.install(loggedReminderTapAction);
  homeFreeOffersSeams().restoreReminderLog.install(restoreReminderLogFor);
  homeListenerSeams().clearReminderLog.install(clearReminderLog);
  startup.refreshInbox.install(InboxSync::refresh);
  // Home restores and refreshes through separate seams, for announcements and for server
  // notifications alike, so it can choose when each happens.
  auto& home = homeFreeOffersSeams();
  home.restoreAnnouncements.install(Announcements::restore);
  home.refreshAnnouncements.install(refreshAnnouncementsFeed);
  home.restoreServerNotifications.install(ServerNotifications::restore);
  home.refreshServerNotifications.install(refreshServerNotificationsFeed);
  home.assertBadge.install(assertInboxBadge);
  homeListenerSeams().clearAnnouncements.install(clearAnnouncementsFeed);
  // Takes effect at once, unlike the push hooks above, which wait for the start-up's call.
  wireInboxBusinessSource();
  checkoutActionSeams().noticeTargetFor.install(noticeTargetOfHints);
  checkoutActionSeams().sharedPriceHint.install(SharedPriceHint::price);
  installNoticeSheets();
  homeViewSeams().announcementBell.install(homeAnnouncementBell);
  home.showAnnouncementPopup.install(homeAnnouncementPopup);
  installReminders();
  installFreeNotificationSettings();
}

}  // namespace quelvo
