// Opening one inbox entry: marked read, reported, then routed to its VPN, renewal, offer, change
// of IP, assistant confirmation, support reply, checkout, announcement or text.
#include <utility>

#include "localization/translations.h"
#include "pages/announcements_page_state.h"
#include "services/announcements/announcements.h"
#include "services/checkout_action.h"
#include "services/my_api/my_api.h"
#include "services/notifications/bell_actions.h"
#include "services/notifications/notice_offer.h"
#include "services/notifications/notification_settings.h"
#include "services/notifications/push_target.h"
#include "services/notifications/reminder_log.h"
#include "services/notifications/reminder_plan.h"
#include "services/notifications/renewal_targets.h"
#include "services/notifications/vpn_open_action.h"
#include "services/service_renewal_action.h"
#include "services/startup/startup_seams.h"
#include "widgets/announcements/bell_notices.h"
#include "widgets/notification_sheet/notice_sheets.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo {
// Gives an inbox entry the same key and value form as push data, so `PushOpen` can report the tap.
// An announcement with the slug "news" becomes the payload "announcement:news"; a notification
// without a service gets an empty `service_id`. An entry of no known kind gives an empty map.
PushData AnnouncementsPageState::_openedData(const InboxEntry& entry) {
  if (const auto& a = entry.announcementItem()) return {{"payload", "announcement:" + a->slug}};
  if (const auto& n = entry.notificationItem()) {
    return {{"payload", n->payload},
            {"category", n->category},
            {"service_id", n->serviceId.value_or("")}};
  }
  if (const auto& r = entry.reminderItem()) return {{"payload", r->payload}};
  return {};
}

// Reports the tap, then takes the first target that fits. For a notification the order is VPN,
// renewal, offer, the bell action, and last the plain text; for a reminder it is renewal,
// checkout, text. Each branch returns after its sheet, so moving one changes which target wins
// when a payload fits several.
Task<void> AnnouncementsPageState::_openOne(InboxEntry entry) {
  // Captured before the first await, so it stands for the account that was active at the tap.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const Alive alive = this->alive();
  PushOpen::reportOpened(_openedData(entry), "inbox");
  if (const auto& a = entry.announcementItem()) {
    auto opening = openAnnouncement(context(), *a);
    co_await opening;
    co_return;
  }
  if (const auto& found = entry.notificationItem()) {
    const ServerNotification n = *found;
    auto marking = ServerNotifications::markRead(n);
    co_await marking;
    // Marking as read is awaited, and the page may close meanwhile; `setState` and `context()`
    // below need it mounted.
    if (!alive || !mounted()) co_return;
    // Redraws the list behind the sheet, where the entry's read state may now differ.
    setState();
    const std::optional<std::string> sid = n.serviceId;
    if (const auto vpn = vpnOpenServiceId(n.payload)) {
      // If the account changed while the entry was being marked, the VPN action is not queued for
      // the new one.
      if (!scope.isCurrent()) co_return;
      // The predicate goes along with the request, so whether the page still exists can be asked
      // again after this call.
      auto queuing =
          VpnOpenAction::enqueue(*vpn, scope, [alive, this] { return alive && mounted(); });
      co_await queuing;
      co_return;
    }
    RenewalNoticeData data{{"payload", n.payload}, {"category", n.category}};
    // The key is left out when there is no service, unlike in `_openedData`, which sends an empty
    // string.
    if (sid) data["service_id"] = *sid;
    if (const auto renewal = renewalTargetFromData(data)) {
      reportGiftRenewTap({{"payload", n.payload}}, *renewal);
      auto opening = ServiceRenewalAction::open(
          &context(), *renewal, renewalWantsAutorenew(data),
          {.accountScope = scope, .at = n.created, .body = n.body, .title = n.title});
      co_await opening;
      co_return;
    }
    if (auto offer = noticeOfferFor(n.key, sid)) {
      auto showing =
          showNoticeOffer(&context(), alive, n.created, n.body, std::move(*offer), "bell", n.title);
      co_await showing;
      co_return;
    }
    const std::string trimmed = bellTrim(n.payload);
    // Cases that show their own sheet return. The default, and an announcement that was not found
    // or has no button, break out to the plain text below.
    switch (bellActionFor(n.category, n.key, n.payload, sid)) {
      case BellAction::changeIp: {
        auto showing = showChangeIpNotice(context(), n.created, n.body,
                                          changeIpServiceId(trimmed).value_or(""), n.title);
        co_await showing;
        co_return;
      }
      case BellAction::agentConfirm: {
        auto showing =
            showAgentConfirmNotice(context(), n.created, n.body, n.payload, "bell", n.title);
        co_await showing;
        co_return;
      }
      case BellAction::support: {
        auto showing = showSupportReplyNotice(context(), n.created, n.body, n.title);
        co_await showing;
        co_return;
      }
      case BellAction::checkout: {
        NotificationCheckoutArgs args;
        args.serviceId = sid;
        args.key = n.key;
        auto showing = showNotificationWithCheckout(
            &context(), alive, n.created, n.body, n.category,
            trimmed.empty() ? std::string("checkout") : trimmed, "bell", n.title, args);
        co_await showing;
        co_return;
      }
      case BellAction::announcement: {
        // An unreadable slug is passed on as an empty string; the lookup then decides, and without
        // a result the user still gets the text.
        auto looking = findAnnouncementForBell(bellAnnouncementSlug(n.payload).value_or(""));
        const BellLookup lookup = co_await looking;
        if (!alive || !mounted()) co_return;
        // A timeout adds a network message but does not end the opening: the notification's own
        // text is shown after it.
        if (lookup.timedOut) {
          if (SnackBarHostState* bars = snackBarsOf(context())) {
            bars->show({.key = Key("inbox-bell-network"), .message = tr("business_error_network")});
          }
        }
        if (lookup.announcement && announcementHasButton(*lookup.announcement)) {
          auto showing = showNotificationWithAnnouncement(context(), *lookup.announcement,
                                                          n.created, n.body, n.title);
          co_await showing;
          co_return;
        }
        break;
      }
      default:
        break;
    }
    if (!alive || !mounted()) co_return;
    auto showing =
        showNotificationText(context(), n.body, n.title, {.at = n.created, .kind = "reminder"});
    co_await showing;
    co_return;
  }
  if (const auto& found = entry.reminderItem()) {
    const LoggedReminder r = *found;
    auto marking = ReminderLog::markRead(r);
    co_await marking;
    if (!alive || !mounted()) co_return;
    setState();
    // A reminder carries no category or service id here, so the autorenew choice is made from the
    // payload alone.
    RenewalNoticeData data{{"payload", r.payload}};
    if (const auto renewal = renewalServiceId(r.payload)) {
      reportGiftRenewTap({{"payload", r.payload}}, *renewal);
      auto opening =
          ServiceRenewalAction::open(&context(), *renewal, renewalWantsAutorenew(data),
                                     {.at = r.firesAt, .body = r.body, .title = r.title});
      co_await opening;
      co_return;
    }
    // Reached when the payload names no service to renew. `local` and the "bell_reminder" source
    // set this checkout apart from one opened by a server notification.
    if (reminderPayloadIsActionable(r.payload)) {
      NotificationCheckoutArgs args;
      args.local = true;
      auto showing = showNotificationWithCheckout(&context(), alive, r.firesAt, r.body,
                                                  reminderCategoryName(r.category), r.payload,
                                                  "bell_reminder", r.title, args);
      co_await showing;
      co_return;
    }
    // A reminder whose payload leads nowhere still opens, as plain text with the time it fired.
    auto showing =
        showNotificationText(context(), r.body, r.title, {.at = r.firesAt, .kind = "reminder"});
    co_await showing;
  }
}

}  // namespace quelvo
