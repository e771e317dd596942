/*
 * Opens the notice that belongs to an inbox entry, with the button that suits it. An announcement
 * is looked up by slug, in the loaded list first and then after one refresh, and is shown as a
 * copy with its texts and label adjusted. Support, change-IP and agent-confirm notices go through
 * showReminderWithAction, which shows the text with a single button. Each of those three buttons
 * reports its tap before it does its work, and the work runs as a spawned task because the tap
 * handlers are plain functions.
 */
#include "widgets/announcements/bell_notices.h"

#include <glib.h>

#include <utility>

#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "platform/url_launcher.h"
#include "services/announcements/announcements.h"
#include "services/my_api/assistant_api.h"
#include "services/notifications/bell_actions.h"
#include "services/notifications/notice_links.h"
#include "services/notifications/notice_offer.h"
#include "services/purchase_entry.h"
#include "services/quelvo_outbound_links.h"
#include "services/shared_price_hint.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/app_action_events.h"
#include "services/web_link.h"
#include "utils/app_routes.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"
#include "widgets/notification_sheet/notice_sheets.h"

namespace quelvo {
namespace {

// One kind fills three fields: "support" from "bell" is sent with kind, goal and target all
// "support" and source "bell".
void bellNoticeTapped(const std::string& kind, const std::string& source) {
  AppActionEvents::send("notice_action_tapped",
                        {{"kind", kind}, {"goal", kind}, {"source", source}, {"target", kind}});
}

// Returns a copy, so the result stays valid when a refresh replaces the list. The first entry wins
// if a slug occurs twice.
std::optional<Announcement> bellListed(const std::string& slug) {
  for (const auto& a : Announcements::items().value()) {
    if (a.slug == slug) return a;
  }
  return std::nullopt;
}

// Removes every "(…)" holding a digit, with the blanks before it.
std::string bellWithoutPriceParts(const std::string& label) {
  // "Renew (5 EUR) now" becomes "Renew now": at the bracket the blank already copied is taken
  // back, and the scan goes on after the closing bracket with the next blank. "Renew (fast)" holds
  // no digit and stays whole.
  std::string out;
  size_t i = 0;
  while (i < label.size()) {
    if (label[i] == '(') {
      const size_t close = label.find(')', i + 1);
      if (close != std::string::npos) {
        const std::string inside = label.substr(i + 1, close - i - 1);
        const bool digit = inside.find_first_of("0123456789") != std::string::npos;
        if (digit) {
          while (!out.empty() && g_ascii_isspace(out.back())) out.pop_back();
          i = close + 1;
          continue;
        }
      }
    }
    // Reached by ordinary characters and by a bracket that is kept or never closed; each pass
    // moves on by one, so the loop ends.
    out += label[i++];
  }
  return bellTrim(out);
}

}  // namespace

// The second value of the result is true when the refresh threw, timed out or answered false. A
// missing announcement with false therefore means that the list was refreshed and does not hold
// the slug.
Task<BellLookup> findAnnouncementForBell(std::string slug) {
  if (auto listed = bellListed(slug)) co_return BellLookup{std::move(listed), false};
  bool finished = false;
  try {
    auto refreshing = withTimeout(Announcements::refresh(true), bellLookupTimeout);
    finished = co_await refreshing;
  } catch (...) {
    // Has to come first in the handler: a cancelled task must stop here and not carry on as if the
    // refresh had merely failed.
    rethrowIfCancelled();
    finished = false;
  }
  // The list is searched again even after a failed refresh, so an announcement can come back
  // together with true.
  co_return BellLookup{bellListed(slug), !finished};
}

// An offer tied to the slug is enough, even when the announcement has no action of its own.
bool announcementHasButton(const Announcement& announcement) {
  return announcement.hasAction() || noticeOfferForAnnouncement(announcement.slug).has_value();
}

// Gives nullopt for a blank label. Otherwise a purchase link gets a fixed, translated label and
// any other link keeps its own words without the price. The first matching test decides, so a
// renewal that also carries a promo is labelled as a renewal.
std::optional<std::string> bellButtonLabel(const Announcement& announcement) {
  const std::string label = bellTrim(announcement.ctaLabel);
  if (label.empty()) return std::nullopt;
  const std::string link = announcement.ctaUrl;
  // Buy-more links are never parsed as a purchase entry, so they keep the announcement's own
  // wording.
  const std::optional<PurchaseEntry> entry =
      isBuyMoreLink(link) ? std::nullopt : purchaseEntryFromUri(link);
  if (!entry) {
    const std::string shorter = bellWithoutPriceParts(label);
    // A label that is only a price, such as "(5 EUR)", would end up empty, so the full label is
    // used instead.
    return shorter.empty() ? label : shorter;
  }
  if (entry->renew) return tr("notice_action_renew");
  // A promo that is present but blank does not count as a discount and falls through to the tests
  // below.
  if (entry->promo && !bellTrim(*entry->promo).empty()) return tr("notice_action_discount");
  if (entry->trial) return tr("notice_action_trial");
  if (entry->tab == PurchaseTab::free) return tr("notice_action_free");
  if (entry->tab == PurchaseTab::shared) return noticeButtonLabel("notice_action_shared");
  return tr("notice_action_plans");
}

Task<void> showNotificationWithAnnouncement(BuildContext& context, Announcement announcement,
                                            WallTime at, std::string body, std::string title) {
  // Marked read in the background as the notice opens, whatever the user then does with it; an id
  // of 0 is left out.
  if (announcement.id != 0) spawn(Announcements::markRead(announcement), "bell announcement read");
  const auto offer = noticeOfferForAnnouncement(announcement.slug);
  // The original stays untouched beside the copy, because the fallback texts and the button label
  // are still read from it.
  Announcement copy = announcement;
  copy.popup = false;
  copy.dismissed = false;
  // A blank title or body from the notice gives way to the announcement's own text; anything else
  // is used as it came, untrimmed.
  copy.title = bellTrim(title).empty() ? announcement.title : std::move(title);
  copy.body = bellTrim(body).empty() ? announcement.body : std::move(body);
  copy.published = at;
  copy.ctaLabel = bellButtonLabel(announcement).value_or("");
  auto showing = showAnnouncementSheet(
      context, std::move(copy),
      offer ? noticeOfferActions(*offer, "bell") : std::vector<NoticeSheetAction>{});
  co_await showing;
}

namespace {

// A reminder notice that offers its one action.
Task<void> showReminderWithAction(BuildContext& context, WallTime at, std::string body,
                                  std::string title, NoticeSheetAction action) {
  auto showing =
      showNotificationText(context, std::move(body), std::move(title),
                           {.actions = {std::move(action)}, .at = at, .kind = "reminder"});
  co_await showing;
}

}  // namespace

// Not a coroutine itself: it prepares the button and returns the reminder's task, into which the
// texts are moved.
Task<void> showSupportReplyNotice(BuildContext& context, WallTime at, std::string body,
                                  std::string title) {
  NoticeSheetAction open{.label = tr("support_my_tickets"),
                         .onTap =
                             [](BuildContext*, Alive) {
                               bellNoticeTapped("support", "bell");
                               // Looked up at the tap and used in place of the handler's own
                               // context, which belongs to the notice. The tap is already reported
                               // if no navigator is found.
                               NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
                               if (root == nullptr) return;
                               spawn(pages().open(root->context(), kSupportPageRoute,
                                                  SupportPageArgs{.source = "app_support"}),
                                     "support from notice");
                             },
                         .key = "notice-action-support"};
  return showReminderWithAction(context, at, std::move(body), std::move(title), std::move(open));
}

Task<void> showChangeIpNotice(BuildContext& context, WallTime at, std::string body,
                              std::string serviceId, std::string title) {
  // The handler keeps its own copy of serviceId, since the tap comes long after this function has
  // returned.
  NoticeSheetAction change{.label = tr("change_ip_button"),
                           .onTap =
                               [serviceId](BuildContext*, Alive) {
                                 bellNoticeTapped("change_ip", "bell");
                                 spawn(startupSeams().enqueueChangeIp(serviceId),
                                       "change ip from notice");
                               },
                           .key = "notice-action-change-ip"};
  return showReminderWithAction(context, at, std::move(body), std::move(title), std::move(change));
}

// Decides whether a redirect from a confirm answer may be opened; one that is refused leads to the
// text notice instead.
bool agentRedirectAllowed(const std::string& url) { return isWebLink(url); }

namespace {

// Confirms the proposal, then either opens the redirect or shows the answer as a notice, never
// both. The strings come by value because the task goes on after the tap handler has ended.
Task<void> bellConfirmProposal(BuildContext* tapped, Alive tappedAlive, std::string payload,
                               std::string body, std::string source) {
  bellNoticeTapped("agent_confirm", source);
  auto confirming = AssistantApi::confirmAgentProposal(bellAgentConfirmProposalId(payload),
                                                       bellAgentConfirmToken(payload));
  const AgentProposalAnswer answer = co_await confirming;
  // Runs beside the rest, so the redirect or the answer does not wait for the refreshed list.
  spawn(ServerNotifications::refresh(true), "notifications after confirm");
  if (answer.redirectUrl && agentRedirectAllowed(*answer.redirectUrl)) {
    auto launcher = platformService<UrlLauncher>();
    // Stays false without a launcher, so the redirect is skipped and the answer is shown as text.
    bool can = false;
    if (launcher) {
      auto asking = launcher->canLaunch(*answer.redirectUrl);
      can = co_await asking;
    }
    if (can) {
      auto opening = launchUrl(*answer.redirectUrl, LaunchMode::externalApplication);
      co_await opening;
      co_return;
    }
  }
  NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
  // The notice may have closed during the waits above, so the root navigator's context is
  // preferred and the tapped one serves only while it is alive. With neither, the answer is not
  // shown, though the confirmation has been sent.
  BuildContext* at = root != nullptr ? &root->context() : (tappedAlive ? tapped : nullptr);
  if (at == nullptr) co_return;
  // An answer without a message falls back to the notice's own body, while its title is taken as
  // it is.
  auto showing = showNotificationText(*at, answer.message.empty() ? body : answer.message,
                                      answer.title, {.kind = "reminder"});
  co_await showing;
}

}  // namespace

Task<void> showAgentConfirmNotice(BuildContext& context, WallTime at, std::string body,
                                  std::string payload, std::string source, std::string title) {
  // The handler must copy `body` before the return below moves it away; a capture by reference
  // would find it moved from, and gone by the time of the tap.
  NoticeSheetAction confirm{.label = tr("confirm"),
                            .onTap =
                                [payload, body, source](BuildContext* tapped, Alive alive) {
                                  spawn(bellConfirmProposal(tapped, alive, payload, body, source),
                                        "agent confirm");
                                },
                            .key = "notice-action-agent-confirm"};
  return showReminderWithAction(context, at, std::move(body), std::move(title), std::move(confirm));
}

}  // namespace quelvo
