/*
 * Sends a tapped push to one destination: the tests run in order and the first match ends the
 * flow. The early targets only store or queue an identifier and need no navigator, while the later
 * ones draw on the root navigator, whose alive token is tested again after waits. Marking read
 * runs as a spawned task so it doesn't hold up the screen. Local notices are unpacked into the
 * same message form and enter the same flow, once install has put the entry point into the
 * start-up seams.
 */
#include "widgets/announcements/push_open.h"

#include <utility>

#include "services/announcements/announcements.h"
#include "services/checkout_action.h"
#include "services/device_links.h"
#include "services/login_approval_pending.h"
#include "services/my_api/my_api.h"
#include "services/notifications/bell_actions.h"
#include "services/notifications/inbox_unread.h"
#include "services/notifications/notice_offer.h"
#include "services/notifications/renewal_targets.h"
#include "services/notifications/vpn_open_action.h"
#include "services/service_renewal_action.h"
#include "services/startup/startup_seams.h"
#include "services/support_tickets.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "widgets/announcements/bell_notices.h"
#include "widgets/navigator.h"
#include "widgets/notification_sheet/notice_sheets.h"

namespace quelvo {
namespace {

// A missing key reads as an empty string, so code that must tell missing from empty asks
// data.count first.
std::string pushOpenValue(const PushData& data, const char* key) {
  const auto it = data.find(key);
  return it != data.end() ? it->second : std::string();
}

void pushOpenForward() {
  auto& s = startupSeams();
  if (s.trayReady()) s.showWindow();
}

// Refreshes first, since the pushed notification may not be in the local list yet. The id comes as
// text and is compared with the decimal form of each item's id, so "42" matches 42 but "042"
// doesn't; an empty or unknown id marks nothing.
Task<void> pushOpenMarkRenewalRead(std::string notificationId) {
  auto refreshing = ServerNotifications::refresh(true);
  co_await refreshing;
  for (const auto& n : ServerNotifications::items().value()) {
    if (std::to_string(n.id) == notificationId) {
      auto marking = ServerNotifications::markRead(n);
      co_await marking;
      co_return;
    }
  }
}

// Finds the notice by its text instead of an id. The order matters: refresh so the item can be
// found, mark it, and only then update the badge.
Task<void> pushOpenMarkTextRead(std::string title, std::string body) {
  auto refreshing = ServerNotifications::refresh(true);
  co_await refreshing;
  auto marking = ServerNotifications::markReadByText(std::move(title), std::move(body));
  co_await marking;
  auto asserting = AppBadge::assertNow();
  co_await asserting;
}

}  // namespace

Task<void> PushOpenFlow::open(PushMessage message) {
  // Refers into the by-value parameter, which lives in the coroutine's frame, so it stays valid
  // across the waits below.
  const PushData& data = message.data;
  const std::string raw = pushOpenValue(data, "payload");
  const std::string payload = bellTrim(raw);
  if (const auto code = PushOpen::loginApprovalCode(data)) {
    pushOpenForward();
    AppActionEvents::send("login_approval_push_opened");
    LoginApprovalPending::markOffered(*code);
    auto storing = DeviceLinks::instance().setPendingCode(*code);
    co_await storing;
    co_return;
  }
  // Takes the untrimmed payload, unlike the support and assistant tests further down. The account
  // scope is captured before the window comes forward and tested after it, so a tap is dropped if
  // the account has changed in between.
  const auto vpn = vpnOpenServiceId(raw);
  const std::optional<AccountRequestScope> scope =
      vpn ? std::optional<AccountRequestScope>(MyAPI::captureAccountRequestScope()) : std::nullopt;
  pushOpenForward();
  if (vpn) {
    if (!scope->isCurrent()) co_return;
    spawn(ServerNotifications::refresh(true), "push notifications refresh");
    auto queuing = VpnOpenAction::enqueue(*vpn, *scope);
    co_await queuing;
    co_return;
  }
  if (const auto id = changeIpTargetFromData(data)) {
    spawn(ServerNotifications::refresh(true), "push notifications refresh");
    auto queuing = startupSeams().enqueueChangeIp(*id);
    co_await queuing;
    co_return;
  }
  if (const auto id = renewalTargetFromData(data)) {
    reportGiftRenewTap(data, *id);
    spawn(pushOpenMarkRenewalRead(pushOpenValue(data, "notification_id")), "push renewal read");
    RenewalEnqueueOptions options;
    options.preferredTermMonths = preferredRenewalTerm(data);
    auto queuing = ServiceRenewalAction::enqueue(*id, renewalWantsAutorenew(data), options);
    co_await queuing;
    co_return;
  }
  // From here on a screen is needed. Without a mounted root navigator the tap ends here, before
  // the text is marked read.
  NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
  if (root == nullptr || !root->mounted()) co_return;
  const Alive rootAlive = root->alive();
  if (SupportTickets::ticketFromPayload(payload)) {
    spawn(ServerNotifications::refresh(true), "push notifications refresh");
    auto opening =
        pages().open(root->context(), kSupportPageRoute, SupportPageArgs{.source = "app_support"});
    co_await opening;
    co_return;
  }
  const auto slug = PushOpen::announcementSlug(data);
  if (slug) {
    // Awaited, because the announcement may be newer than the local list. If the slug isn't found
    // even then, the flow goes on to the notice's own text, shown with the kind "news".
    auto refreshing = Announcements::refresh(true);
    co_await refreshing;
    for (const auto& a : Announcements::items().value()) {
      // With the window gone the text path still marks the notice read.
      if (a.slug != *slug || !rootAlive || !root->mounted()) continue;
      auto showing = openAnnouncement(root->context(), a);
      co_await showing;
      co_return;
    }
  }
  // The notification part wins over the data fields whenever it is present, even if blank. When
  // both texts are blank the flow ends with nothing marked or shown.
  const std::string title = bellTrim(message.title.value_or(pushOpenValue(data, "title")));
  const std::string body = bellTrim(message.body.value_or(pushOpenValue(data, "body")));
  if (title.empty() && body.empty()) co_return;
  // Started before the mounted test, so the notice is marked read even if the window has gone. It
  // gets the title without the app name put in below, since the match is by text.
  spawn(pushOpenMarkTextRead(title, body), "push text read");
  if (!rootAlive || !root->mounted()) co_return;
  BuildContext& context = root->context();
  const WallTime at = message.sentAt.value_or(scheduler().wallNow());
  const std::string shownTitle = title.empty() ? std::string("QuelvoVPN") : title;
  if (bellIsAgentConfirm(payload)) {
    auto showing = showAgentConfirmNotice(context, at, body, payload, "push", shownTitle);
    co_await showing;
    co_return;
  }
  // Presence decides, not content: an empty "template" still hides a filled "key".
  const std::string templateKey =
      data.count("template") ? pushOpenValue(data, "template") : pushOpenValue(data, "key");
  // A missing service id stays nullopt, distinct from one sent as an empty string.
  const std::optional<std::string> serviceId =
      data.count("service_id") ? std::optional<std::string>(pushOpenValue(data, "service_id"))
                               : std::nullopt;
  if (auto offer = noticeOfferFor(templateKey, serviceId)) {
    auto showing =
        showNoticeOffer(&context, rootAlive, at, body, std::move(*offer), "push", shownTitle);
    co_await showing;
    co_return;
  }
  if (PushOpen::isCheckout(data)) {
    NotificationCheckoutArgs args;
    args.serviceId = serviceId;
    if (data.count("invoice_id")) args.invoiceId = pushOpenValue(data, "invoice_id");
    args.key = templateKey;
    auto showing =
        showNotificationWithCheckout(&context, rootAlive, at, body, pushOpenValue(data, "category"),
                                     payload, "push", shownTitle, args);
    co_await showing;
    co_return;
  }
  auto showing = showNotificationText(context, body, shownTitle,
                                      {.at = at, .kind = slug ? "news" : "reminder"});
  co_await showing;
}

// A payload that doesn't parse is neither reported nor opened. The message carries no sending
// time, so a sheet that shows one uses the current time.
Task<void> PushOpenFlow::openLocalTarget(std::string payload) {
  const auto target = parsePushTarget(payload);
  if (!target) co_return;
  PushOpen::reportOpened(target->data, "local");
  auto opening =
      open(PushMessage{.data = target->data, .title = target->title, .body = target->body});
  co_await opening;
}

namespace {

// Not a coroutine itself: it hands on the task of openLocalTarget, into which the payload is
// moved.
Task<void> pushOpenLocalSeam(std::string payload) {
  return PushOpenFlow::openLocalTarget(std::move(payload));
}

}  // namespace

void PushOpenFlow::install() { startupSeams().openLocalPushTarget.install(pushOpenLocalSeam); }

}  // namespace quelvo
