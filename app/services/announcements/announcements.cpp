/*
 * Configures two InboxFeed instances and puts a static face on each, so many calls here simply go
 * on to the feed, which holds the rows, the unread count and the cache. The work added on top is
 * the popup choice, the clicked and dismissed marks and the search by text. The popup and the two
 * marks first capture an owner guard from the feed and test it again after a wait or a list
 * change, because the account can change in between.
 */
#include "services/announcements/announcements.h"

#include <algorithm>
#include <utility>

#include "localization/app_locale.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/my_api/inbox_api.h"

namespace quelvo {
namespace {

// The language is read inside fetch, thus at each request, so a changed interface language shows
// from the next fetch on. clear() removes both keys, the popup record along with the cached list.
InboxFeed<Announcement>::Config announcementsConfig() {
  InboxFeed<Announcement>::Config c;
  c.cacheKey = kAnnouncementsCacheKey;
  c.clearKeys = {kAnnouncementsCacheKey, kAnnouncementsPopupSeenKey};
  c.fetch = [](std::optional<AccountRequestScope> scope) {
    return InboxApi::fetchAnnouncements(Announcements::_lang(), std::move(scope));
  };
  c.markReadRemote = [](int64_t id) { return InboxApi::touchAnnouncement(id, "read"); };
  c.kind = "announcement";
  c.setHiddenRemote = InboxApi::setInboxHidden;
  return c;
}

bool announcementPopupCandidate(const Announcement& a) {
  return a.popup && !a.readAt && !a.dismissed;
}

// The order of the list decides. The row is returned as a copy, since the list can be replaced
// while the caller waits.
std::optional<Announcement> announcementFirstPopup(const std::vector<Announcement>& list) {
  for (const auto& a : list) {
    if (announcementPopupCandidate(a)) return a;
  }
  return std::nullopt;
}

// Picks a candidate, records its id in the owner's cache and only then returns it. Recording first
// is what keeps a popup from being offered twice: if the write fails, nothing is offered.
Task<std::optional<Announcement>> announcementPopupDue(InboxFeed<Announcement>& feed) {
  const InboxCacheOwner owner = feed._captureOwner();
  const std::optional<Announcement> candidate = announcementFirstPopup(feed.items().value());
  if (!candidate) co_return std::nullopt;
  std::vector<std::string> seen;
  try {
    auto reading = feed._cache().read(kAnnouncementsPopupSeenKey, owner);
    const std::optional<InboxCacheRecord> record = co_await reading;
    if (record) {
      for (const auto& id : record->items) {
        if (id.is_string()) seen.push_back(id.get<std::string>());
      }
    }
  } catch (const std::exception&) {
    co_return std::nullopt;  // an unreadable record offers nothing rather than repeat a popup
  }
  // Signed out there is no owner to record the popup for, so none is offered.
  if (!owner.current() || owner.owner.empty()) co_return std::nullopt;
  const std::string id = std::to_string(candidate->id);
  if (std::find(seen.begin(), seen.end(), id) != seen.end()) co_return std::nullopt;
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& s : seen) items.push_back(s);
  items.push_back(id);
  try {
    auto writing = feed._cache().write(kAnnouncementsPopupSeenKey, std::move(items), owner);
    co_await writing;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!owner.current()) co_return std::nullopt;
  // The list may have changed during the waits, so the row is looked up anew; one read, dismissed
  // or removed meanwhile is not offered.
  for (const auto& a : feed.items().value()) {
    if (a.id == candidate->id && announcementPopupCandidate(a)) co_return a;
  }
  co_return std::nullopt;
}

Task<void> serverNotificationsMarkByText(std::string title, std::string body) {
  const std::string t = trimAsciiCText(title);
  const std::string b = trimAsciiCText(body);
  for (const auto& n : ServerNotifications::items().value()) {
    if (n.readAt || n.title != t || trimAsciiCText(n.body) != b) continue;
    // markRead takes its own copy of the row, and the loop ends after the wait: marking replaces
    // the list, so going on would use dangling iterators.
    auto marking = ServerNotifications::markRead(n);
    co_await marking;
    co_return;
  }
}

}  // namespace

InboxFeed<Announcement>& Announcements::_feed() {
  // Created on first use and never deleted, so references to its notifiers stay valid during
  // shutdown.
  static auto* feed = new InboxFeed<Announcement>(announcementsConfig());
  return *feed;
}

const ValueNotifier<std::vector<Announcement>>& Announcements::items() { return _feed().items(); }
const ValueNotifier<int64_t>& Announcements::unread() { return _feed().unread(); }
Task<void> Announcements::refresh(bool force) { return _feed().refresh(force); }
Task<void> Announcements::restore() { return _feed().restore(); }
Task<void> Announcements::clear() { return _feed().clear(); }
Task<void> Announcements::markRead(Announcement a) { return _feed().markRead(std::move(a)); }
Task<bool> Announcements::refreshReadState(AccountRequestScope scope) {
  return _feed().refreshReadState(std::move(scope));
}

void Announcements::markClicked(const Announcement& a) {
  const int64_t id = a.id;  // `a` may be a row of the list, which the owner check can replace
  auto& feed = _feed();
  const InboxCacheOwner owner = feed._captureOwner();
  // The row is looked up after _captureOwner, which empties the list when the account has changed,
  // so a row of the previous owner sends nothing.
  if (feed.find(id) == nullptr || !owner.current()) return;
  spawn(InboxApi::touchAnnouncement(id, "clicked"), "announcement clicked");
}

void Announcements::markDismissed(const Announcement& a) {
  const int64_t id = a.id;  // `a` may be a row of the list this replaces
  auto& feed = _feed();
  const InboxCacheOwner owner = feed._captureOwner();
  if (feed.find(id) == nullptr || !owner.current()) return;
  // Drops a fetch already under way, whose answer could bring the row back undismissed.
  ++feed._generation;
  feed._applyLocally(id, owner, true, std::nullopt);
  // Setting the list runs listeners, and one of them may have changed the account.
  if (owner.current())
    spawn(InboxApi::touchAnnouncement(id, "dismissed"), "announcement dismissed");
}

Task<bool> Announcements::setHidden(Announcement a, bool hidden) {
  return _feed().setHidden(std::move(a), hidden);
}

Task<std::optional<Announcement>> Announcements::popupDue() {
  return announcementPopupDue(_feed());
}

// Cuts the code at the first "_" or "-" and lowers it: "zh_TW" gives "zh", while "pt-BR" gives
// "pt" and so "en".
std::string Announcements::_lang() {
  std::string code = AppLocale::code();
  const auto cut = code.find_first_of("_-");
  if (cut != std::string::npos) code.resize(cut);
  code = lowerAscii(code);
  if (code == "en" || code == "ru" || code == "zh") return code;
  return "en";
}

void Announcements::resetForTest() { _feed().resetForTest(); }

InboxFeed<ServerNotification>& ServerNotifications::_feed() {
  static auto* feed = new InboxFeed<ServerNotification>([] {
    InboxFeed<ServerNotification>::Config c;
    c.cacheKey = kServerNotificationsCacheKey;
    c.clearKeys = {kServerNotificationsCacheKey};
    c.fetch = [](std::optional<AccountRequestScope> scope) {
      return InboxApi::fetchServerNotifications(std::move(scope));
    };
    c.markReadRemote = [](int64_t id) { return InboxApi::markServerNotificationRead(id); };
    c.kind = "push";
    c.setHiddenRemote = InboxApi::setInboxHidden;
    return c;
  }());
  return *feed;
}

const ValueNotifier<std::vector<ServerNotification>>& ServerNotifications::items() {
  return _feed().items();
}
const ValueNotifier<int64_t>& ServerNotifications::unread() { return _feed().unread(); }
Task<void> ServerNotifications::refresh(bool force) { return _feed().refresh(force); }
Task<void> ServerNotifications::restore() { return _feed().restore(); }
Task<void> ServerNotifications::clear() { return _feed().clear(); }
Task<void> ServerNotifications::markRead(ServerNotification n) {
  return _feed().markRead(std::move(n));
}
Task<void> ServerNotifications::markReadByText(std::string title, std::string body) {
  return serverNotificationsMarkByText(std::move(title), std::move(body));
}
Task<bool> ServerNotifications::refreshReadState(AccountRequestScope scope) {
  return _feed().refreshReadState(std::move(scope));
}
Task<bool> ServerNotifications::setHidden(ServerNotification n, bool hidden) {
  return _feed().setHidden(std::move(n), hidden);
}
void ServerNotifications::resetForTest() { _feed().resetForTest(); }

}  // namespace quelvo
