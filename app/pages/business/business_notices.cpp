/*
 * Builds two widgets from the shared BusinessState: a strip for the first pending invitation and a
 * short scrolling list of replies. Listenable builders redraw them when that state changes, and
 * the strip also listens to a server switch. Tapping the strip opens the business page; tapping a
 * reply opens a dialog and afterwards marks the reply as read.
 */
#include "pages/business/business_notices.h"

#include <any>

#include "features/business/business_invite_texts.h"
#include "features/business/business_state.h"
#include "foundation/json_util.h"
#include "pages/business/business_dialog_card.h"
#include "pages/business/business_page.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

const Color kStrip = Color::argb(0xFF162238);
const Color kMuted = Color::argb(0xFF8A96B0);
const Color kUnread = Color::argb(0xFF4F8CFF);

// Reads a string from the record's "data" object. {"data":{"body":"Hi"}} with key "body" gives
// "Hi"; a missing object, a missing key or a value that is not a string gives an empty string.
std::string dataText(const nlohmann::json& record, const char* key) {
  const nlohmann::json* data = jsonMember(record, "data");
  const nlohmann::json* value = data ? jsonMember(*data, key) : nullptr;
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Only a boolean true counts as read. A missing flag, or the text "true", leaves the reply unread.
bool isRead(const nlohmann::json& notification) {
  const nlohmann::json* data = jsonMember(notification, "data");
  const nlohmann::json* read = data ? jsonMember(*data, "read") : nullptr;
  return read && read->is_boolean() && read->get<bool>();
}

Widget stripContent(bool compact) {
  const auto& business = BusinessState::instance();
  // This test also protects the front() call below, which needs at least one invitation. A hidden
  // strip becomes a box of zero size.
  if (!BusinessInvitationStrip::isShown()) return SizedBox(0, 0);
  const auto& texts = businessInviteTexts();
  GestureOptions g;
  g.key = Key("business-invitation-strip");
  // The navigator is looked up at the time of the tap, and the tap does nothing when there is
  // none.
  g.onTap = [] {
    if (auto* navigator = rootNavigator())
      spawn(pages().openOn(*navigator, kBusinessPageRoute, BusinessPageArgs{}), "accounts page");
  };
  g.child = Container(
      {.padding = EdgeInsets::symmetric(14, compact ? 8 : 12),
       .margin = EdgeInsets::symmetric(compact ? 12 : 0, 4),
       .decoration = BoxDecoration{.color = kStrip, .radius = BorderRadius::circular(14)},
       .child =
           Row({Icon(app_icons::business, {.size = 20, .color = Colors::white}),
                Expanded(Text(
                    texts.invitationTo + dataText(business.invitations.front(), "company_name"),
                    {.key = Key("business-invitation-strip-text"),
                     .style = {.size = compact ? 13.0 : 14.0, .color = Colors::white},
                     .maxLines = 2,
                     .overflow = TextOverflow::ellipsis})),
                Icon(Icons::chevronRight, {.size = 20, .color = kMuted})},
               {.spacing = 10})});
  return GestureDetector(std::move(g));
}

// The context is used just to open the dialog, before the first wait. The body and id are taken by
// value because the coroutine needs them for longer than the tap handler runs.
Task<void> showReply(BuildContext* context, std::string body, std::string id) {
  const auto& texts = businessInviteTexts();
  DialogOptions options;
  options.name = "business-reply";
  // The builder runs later and owns copies of its texts, so it doesn't depend on this function's
  // locals.
  options.builder = [body, title = std::string(texts.replyDialogTitle),
                     close = std::string(texts.close)](BuildContext& c) {
    // The navigator comes from the dialog's own context, so the close button pops the navigator
    // that holds the dialog.
    NavigatorState* navigator = navigatorOf(c);
    return BusinessDialogCard(
        Key("business-reply-dialog"), 12,
        {Text(title,
              {.style = {.size = 18.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
         Flexible(
             ScrollView({.child = Text(body, {.style = {.size = 14.0, .color = Colors::white}})})),
         TextButton({.key = Key("business-reply-close"), .label = close, .onPressed = [navigator] {
                       if (navigator) navigator->pop();
                     }})});
  };
  Task<std::any> shown = showDialogRaw(*context, std::move(options));
  // Marking waits for the dialog's task to end, so a reply isn't marked while it is still open.
  // Replies already read take the same path and are marked again.
  co_await shown;
  // A reply that stays unread is shown unread again; nothing more to tell.
  Task<BusinessReply> marking = BusinessState::instance().markReplyRead(id);
  co_await marking;
}

Widget repliesContent() {
  const auto& business = BusinessState::instance();
  if (business.notifications.empty()) return SizedBox(0, 0);
  const auto& texts = businessInviteTexts();
  Widgets entries;
  for (const auto& notification : business.notifications) {
    const nlohmann::json* idValue = jsonMember(notification, "id");
    // The id goes through jsonText instead of dataText's strict string test; a missing id becomes
    // empty text.
    const std::string id = idValue ? jsonText(*idValue) : std::string();
    const bool read = isRead(notification);
    const std::string body = dataText(notification, "body");
    // Each entry gets a Builder for a context of its own. Its values are captured by copy, because
    // the builder can run after the loop has moved on.
    entries.push_back(Builder([id, read, body, &texts](BuildContext& c) {
      BuildContext* at = &c;
      GestureOptions g;
      g.key = Key("business-reply-" + id);
      g.onTap = [at, body, id] { spawn(showReply(at, body, id), "administrator reply"); };
      g.child = Container(
          {.padding = EdgeInsets::symmetric(12, 8),
           .child = Row(
               {Icon(app_icons::support, {.size = 20, .color = read ? kMuted : kUnread}),
                Expanded(Column(
                    {Text(texts.replyTitle,
                          {.style = {.size = 13.0,
                                     .weight = read ? FontWeight::regular : FontWeight::semiBold,
                                     .color = read ? kMuted : Colors::white}}),
                     Text(body, {.style = {.size = 13.0, .color = kMuted},
                                 .maxLines = 2,
                                 .overflow = TextOverflow::ellipsis})},
                    {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2}))},
               {.spacing = 10})});
      return GestureDetector(std::move(g));
    }));
  }
  // Only as tall as its entries up to the cap: the room under it is the ring's.
  return ConstrainedBox(
      {.key = Key("business-replies"),
       .maxHeight = kBusinessRepliesMaxHeight,
       .child = ScrollView(
           {.child = Column(std::move(entries), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min}),
            .shrinkWrap = true})});
}

}  // namespace

// Created on first use and deliberately never deleted, so listeners can still reach it while the
// program shuts down.
ValueNotifier<bool>& BusinessInvitationStrip::serverEnabled() {
  static auto* enabled = new ValueNotifier<bool>(true);
  return *enabled;
}

bool BusinessInvitationStrip::isShown() {
  return serverEnabled().value() && !BusinessState::instance().invitations.empty();
}

void BusinessInvitationStrip::install() {
  AccountInfoApi::switchHooks().businessBannerEnabled = [](bool on, int64_t revision) {
    // The switch arrives with the account revision it was asked for. If an answer for revision 3
    // comes in when the current one is 4, it is dropped, so one account's setting can't reach the
    // next.
    if (revision == MyAPI::accountRevision().value()) serverEnabled().setValue(on);
  };
}

Widget MakeBusinessInvitationStrip(bool compact) {
  // Two nested builders are needed because the strip depends on two sources: the outer one follows
  // the server switch, the inner one the business state. stripContent then reads both afresh.
  return ListenableBuilder(BusinessInvitationStrip::serverEnabled(), [compact](BuildContext&) {
    return ListenableBuilder(BusinessState::instance(),
                             [compact](BuildContext&) { return stripContent(compact); });
  });
}

// An empty list draws as a zero-size box, so callers can keep this widget in place permanently.
Widget MakeBusinessReplyNotices() {
  return ListenableBuilder(BusinessState::instance(),
                           [](BuildContext&) { return repliesContent(); });
}

}  // namespace quelvo
