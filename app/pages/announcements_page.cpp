/*
 * Runs the inbox between the screen and its sources: it loads the feeds, merges them into one
 * list, and sends hides, restores and mark-all requests. These run as coroutines, so their answers
 * are checked against what was current at sending: the living page, the account scope and a
 * counter. `_intents` counts per entry, `_hiddenGeneration` guards reads of the hidden list and
 * `_markGeneration` the mark-all runs; raising a counter makes older answers stale. Feed changes
 * redraw the page, and an account change returns it to the normal list.
 */
#include "pages/announcements_page.h"

#include <algorithm>
#include <utility>

#include "localization/app_locale.h"
#include "localization/translations.h"
#include "pages/announcements_page_state.h"
#include "services/announcements/announcements.h"
#include "services/my_api/inbox_api.h"
#include "services/my_api/my_api.h"
#include "services/notifications/inbox_mark_all.h"
#include "services/notifications/inbox_sync.h"
#include "services/notifications/reminder_log.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/notification_sheet/notice_sheets.h"
#include "widgets/route.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// The hide's snack bar waits for the user: an action, a dismissal or a newer bar ends it.
constexpr Duration kInboxHiddenNoticeDuration = std::chrono::hours(24);

}  // namespace

std::unique_ptr<StateBase> AnnouncementsPage::createState() const {
  return std::make_unique<AnnouncementsPageState>();
}

Widget MakeAnnouncementsPage() { return std::make_shared<AnnouncementsPage>(); }

void installInboxPages(PageRegistry& pages) {
  pages.add(kAnnouncementsPageRoute, [] { return MakeAnnouncementsPage(); });
}

void AnnouncementsPageState::initState() {
  AppActionEvents::send("inbox_opened", {{"via", "app_inbox"}});
  subscriptions_.push_back(MyAPI::accountRevision().addListener([this] { _accountChanged(); }));
  for (const ChangeNotifier* source :
       {static_cast<const ChangeNotifier*>(&Announcements::items()),
        static_cast<const ChangeNotifier*>(&Announcements::unread()),
        static_cast<const ChangeNotifier*>(&ServerNotifications::items()),
        static_cast<const ChangeNotifier*>(&ServerNotifications::unread()),
        static_cast<const ChangeNotifier*>(&ReminderLog::items())}) {
    // The feeds are read again on each build, so a change in one needs a redraw and no copying
    // into the state.
    subscriptions_.push_back(source->addListener([this] { _refresh(); }));
  }
  spawn(_load(), "inbox load");
}

// The listeners capture `this` without an `Alive` check, so they are dropped together with the
// page.
void AnnouncementsPageState::dispose() { subscriptions_.clear(); }

// Weak, so a callback held by a snack bar does not keep a closed route alive; an empty pointer
// later counts as "not current".
std::weak_ptr<Route> AnnouncementsPageState::_route() {
  if (!mounted()) return {};
  Route* route = routeOf(context());
  return route != nullptr ? route->weak_from_this() : std::weak_ptr<Route>();
}

bool AnnouncementsPageState::_routeCurrent(const std::weak_ptr<Route>& route) {
  const auto r = route.lock();
  return r && r->isCurrent();
}

// Numbers the changes of one entry. A hide gets 1 and its undo 2, so a late answer that carries 1
// no longer matches and is dropped.
int64_t AnnouncementsPageState::_beginIntent(const InboxEntry& entry) {
  return ++_intents[entry.identity()];
}

// True while no newer change of this entry has begun. The scope is tested too because an account
// change empties `_intents`, after which the numbers start again at 1 and could match an old
// answer.
bool AnnouncementsPageState::_intentCurrent(const InboxEntry& entry, int64_t intent,
                                            const AccountRequestScope& scope) const {
  if (!mounted() || !scope.isCurrent()) return false;
  const auto it = _intents.find(entry.identity());
  return it != _intents.end() && it->second == intent;
}

std::vector<InboxEntry> AnnouncementsPageState::_entries() const {
  const WallTime now = scheduler().wallNow();
  std::vector<InboxEntry> out;
  if (_showHidden) {
    out = _hiddenEntries;
  } else {
    for (const auto& a : Announcements::items().value()) out.push_back(InboxEntry::announcement(a));
  }
  for (const auto& r : ReminderLog::items().value()) {
    // The reminder log holds shown and hidden reminders alike, so this one loop serves both modes;
    // a reminder that is not yet delivered at `now` stays out of either.
    if (r.hidden == _showHidden && r.delivered(now)) out.push_back(InboxEntry::reminder(r));
  }
  if (!_showHidden) {
    for (const auto& n : ServerNotifications::items().value())
      out.push_back(InboxEntry::notification(n));
  }
  // Stable, so entries with equal times keep the order in which they were added and do not swap
  // places between redraws.
  std::stable_sort(out.begin(), out.end(),
                   [](const InboxEntry& a, const InboxEntry& b) { return a.time() > b.time(); });
  return out;
}

int64_t AnnouncementsPageState::_countFor(InboxFilter filter,
                                          const std::vector<InboxEntry>& entries) const {
  if (_showHidden) return 0;
  return std::count_if(entries.begin(), entries.end(),
                       [filter](const InboxEntry& e) { return e.matches(filter) && e.isUnread(); });
}

// Looks at the sources and not at the drawn list, so the selected chip has no influence. A
// reminder counts once it is delivered, as long as it is neither hidden nor read.
bool AnnouncementsPageState::_hasUnread() const {
  if (!MyAPI::auth()) return false;
  if (Announcements::unread().value() > 0 || ServerNotifications::unread().value() >= 1)
    return true;
  const WallTime now = scheduler().wallNow();
  const auto& rows = ReminderLog::items().value();
  return std::any_of(rows.begin(), rows.end(), [now](const LoggedReminder& r) {
    return r.delivered(now) && !r.hidden && !r.readAt;
  });
}

void AnnouncementsPageState::_accountChanged() {
  // Both counters are raised, not reset to zero: a request still in flight holds an older number
  // and must not find it valid again.
  ++_hiddenGeneration;
  ++_markGeneration;
  if (!mounted()) return;
  setState([&] {
    _hiddenEntries.clear();
    _pending.clear();
    _intents.clear();
    // The mark-all run that set this flag returns early once its scope is stale, so the flag has
    // to be cleared here.
    _markingAll = false;
    _showHidden = false;
    _hiddenHasMore = false;
    _loading = false;
  });
}

// Serves the first load and pull to refresh. The restores are awaited before the sync, and since
// the spinner shows just for an empty list, restored entries can be seen while the sync still
// runs. The page may be gone after an await, hence the repeated `alive` checks.
Task<void> AnnouncementsPageState::_load() {
  const Alive alive = this->alive();
  auto reminders = ReminderLog::restore();
  auto notifications = ServerNotifications::restore();
  auto announcements = Announcements::restore();
  co_await reminders;
  co_await notifications;
  co_await announcements;
  if (!alive) co_return;
  auto syncing = InboxSync::refresh();
  co_await syncing;
  if (!alive) co_return;
  if (_showHidden && mounted()) {
    auto hidden = _loadHidden();
    co_await hidden;
    if (!alive) co_return;
  }
  if (mounted()) setState([&] { _loading = false; });
}

// Reads page 0, or the next page when `more` is set. Starting a read outdates the one before it,
// so of two overlapping reads the later one fills the list. Must be called on a mounted page, as
// it calls `setState` at once.
Task<void> AnnouncementsPageState::_loadHidden(bool more) {
  const Alive alive = this->alive();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const std::weak_ptr<Route> route = _route();
  const int64_t generation = ++_hiddenGeneration;
  setState([&] { _loading = true; });
  // `_hiddenPage` moves on only with a good answer: after page 0 the next request is for page 1,
  // and if that fails the following try asks for page 1 again.
  const int64_t page = more ? _hiddenPage + 1 : 0;
  auto fetching =
      InboxApi::fetchHiddenInbox(scope.expectedAccountRevision(), AppLocale::code(), page);
  const auto answer = co_await fetching;
  // A stale answer leaves `_loading` alone too, because the flag may by now belong to a newer
  // read.
  if (!alive || !mounted() || !scope.isCurrent() || generation != _hiddenGeneration) co_return;
  setState([&] {
    _loading = false;
    // Without an answer the rows already shown stay; the error follows below, outside `setState`.
    if (!answer) return;
    if (!more) _hiddenEntries.clear();
    for (const auto& a : answer->announcements)
      _hiddenEntries.push_back(InboxEntry::announcement(a));
    for (const auto& n : answer->notifications)
      _hiddenEntries.push_back(InboxEntry::notification(n));
    _hiddenPage = page;
    _hiddenHasMore = answer->hasMore;
  });
  if (answer) co_return;
  const std::string identity =
      std::to_string(scope.expectedAccountRevision()) + ":" + std::to_string(generation);
  _showError("inbox_hidden_load_failed", identity, [this, alive, scope, route, generation] {
    return alive && mounted() && _routeCurrent(route) && scope.isCurrent() &&
           generation == _hiddenGeneration;
  });
}

Task<std::optional<AnnouncementsPageState::HiddenChange>> AnnouncementsPageState::_submitHidden(
    InboxEntry entry, bool hidden) {
  const std::string id = entry.identity();
  // The insert doubles as the test: a second tap while the entry's change is pending finds the id
  // present and sends nothing.
  if (!_pending.insert(id).second) co_return std::nullopt;
  const Alive alive = this->alive();
  HiddenChange change{id, MyAPI::captureAccountRequestScope(), _beginIntent(entry), _route()};
  // A hidden-list read begun before this change could answer with the entry's old state, so it is
  // outdated here.
  ++_hiddenGeneration;
  setState();
  auto sending = entry.setHidden(hidden);
  change.ok = co_await sending;
  // Reported before the staleness test, so the outcome is counted even when the page has closed
  // meanwhile.
  AppActionEvents::send("inbox_item_hide_submitted", {{"hidden", hidden}, {"ok", change.ok}});
  if (!alive || !_intentCurrent(entry, change.intent, change.scope)) co_return std::nullopt;
  co_return change;
}

Task<void> AnnouncementsPageState::_hide(InboxEntry entry) {
  auto submitting = _submitHidden(entry, true);
  const std::optional<HiddenChange> change = co_await submitting;
  if (!change) co_return;
  const std::string& id = change->id;
  if (change->ok) {
    // Raised once more on success, for a hidden-list read that began while the hide was under way.
    ++_hiddenGeneration;
    setState([&] {
      // The outdated read returns without clearing its spinner, so that is done here.
      _loading = false;
      _pending.erase(id);
      // Removing the entry before adding it keeps it single when the hidden list already holds it.
      std::erase_if(_hiddenEntries, [&](const InboxEntry& e) { return e.identity() == id; });
      _hiddenEntries.push_back(entry);
    });
    _showHiddenNotice(entry, change->scope);
    co_return;
  }
  setState([&] { _pending.erase(id); });
  auto failing =
      _hiddenChangeFailed("inbox_hide_failed", entry, change->intent, change->scope, change->route);
  co_await failing;
}

void AnnouncementsPageState::_showHiddenNotice(const InboxEntry& entry, AccountRequestScope scope) {
  if (!mounted()) return;
  SnackBarHostState* bars = nearestSnackBars(context());
  if (bars == nullptr) return;
  const Alive alive = this->alive();
  bars->show({.key = Key("inbox-hidden-notice"),
              .message = tr("inbox_hidden"),
              .duration = kInboxHiddenNoticeDuration,
              .action = SnackBarAction{.label = tr("inbox_undo"),
                                       .onPressed =
                                           [this, alive, entry, scope] {
                                             // The bar can stay up long after the hide, so the
                                             // page and the account are tested again at the tap.
                                             if (!alive || !mounted() || !scope.isCurrent()) return;
                                             spawn(_undo(entry, scope), "inbox undo");
                                           }},
              .showCloseIcon = true,
              .closeLabel = tr("close")});
}

// Unlike `_submitHidden` it does not stop at a pending change: it begins a newer intent, which
// makes an earlier unanswered change of the same entry stale, and then clears the pending mark
// itself.
Task<void> AnnouncementsPageState::_undo(InboxEntry entry, AccountRequestScope scope) {
  const Alive alive = this->alive();
  const std::string id = entry.identity();
  const int64_t intent = _beginIntent(entry);
  const std::weak_ptr<Route> route = _route();
  _pending.insert(id);
  ++_hiddenGeneration;
  setState();
  auto restoring = entry.setHidden(false);
  const bool ok = co_await restoring;
  if (!alive || !_intentCurrent(entry, intent, scope)) co_return;
  _settleRestore(id, ok);
  if (ok) co_return;
  auto failing = _hiddenChangeFailed("inbox_restore_failed", entry, intent, scope, route);
  co_await failing;
}

// Ends a restore for both `_undo` and `_restoreHidden`. A failed one just frees the entry for
// another try and leaves it in the hidden list.
void AnnouncementsPageState::_settleRestore(const std::string& id, bool ok) {
  if (ok) ++_hiddenGeneration;
  setState([&] {
    _pending.erase(id);
    if (!ok) return;
    _loading = false;
    std::erase_if(_hiddenEntries, [&](const InboxEntry& e) { return e.identity() == id; });
  });
}

Task<void> AnnouncementsPageState::_hiddenChangeFailed(const std::string& key, InboxEntry entry,
                                                       int64_t intent, AccountRequestScope scope,
                                                       std::weak_ptr<Route> route) {
  const Alive alive = this->alive();
  // The reload comes first so that the error appears over a freshly read list. `_showEntryError`
  // tests the intent again afterwards, since the entry may have been changed during the wait.
  if (_showHidden) {
    auto reloading = _loadHidden();
    co_await reloading;
    if (!alive) co_return;
  }
  _showEntryError(key, entry, intent, scope, route);
}

Task<void> AnnouncementsPageState::_restoreHidden(InboxEntry entry) {
  const Alive alive = this->alive();
  auto submitting = _submitHidden(entry, false);
  const std::optional<HiddenChange> change = co_await submitting;
  if (!change) co_return;
  const bool ok = change->ok;
  _settleRestore(change->id, ok);
  // Two cases read the list again from page 0: a restore with more pages to come, so that paging
  // does not continue on a list that lost a row, and a failure while the hidden list is showing.
  if ((ok && _hiddenHasMore) || (!ok && _showHidden)) {
    auto reloading = _loadHidden();
    co_await reloading;
    if (!alive) co_return;
  }
  if (ok) co_return;
  _showEntryError("inbox_restore_failed", entry, change->intent, change->scope, change->route);
}

Task<void> AnnouncementsPageState::_markAllRead() {
  if (_markingAll || _showHidden) co_return;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  if (!scope.isCurrent() || !MyAPI::auth()) co_return;
  const Alive alive = this->alive();
  const std::weak_ptr<Route> route = _route();
  const int64_t generation = ++_markGeneration;
  setState([&] { _markingAll = true; });
  auto running = InboxMarkAll::run(scope);
  const InboxMarkAllResult result = co_await running;
  if (!alive || !mounted() || !scope.isCurrent() || generation != _markGeneration) co_return;
  // Cleared before the route test: the button has to leave its working state even when another
  // page covers this one, while the error is shown on the current route alone.
  setState([&] { _markingAll = false; });
  if (!_routeCurrent(route)) co_return;
  const char* key = result == InboxMarkAllResult::failed ? "notification_mark_all_failed"
                    : result == InboxMarkAllResult::reconciliationFailed
                        ? "notification_mark_all_refresh_failed"
                        : nullptr;
  if (key == nullptr) co_return;
  _showError(key, "mark-all:" + std::to_string(generation),
             [this, alive, scope, route, generation] {
               return alive && mounted() && scope.isCurrent() && generation == _markGeneration &&
                      _routeCurrent(route);
             });
}

// `_opening` stays set until `_openOne` ends, so a quick second tap does not open another sheet.
// The catch lets the flag be cleared after an exception as well; otherwise no entry would open
// again.
Task<void> AnnouncementsPageState::_open(InboxEntry entry) {
  if (_opening) co_return;
  const Alive alive = this->alive();
  _opening = true;
  auto opening = _openOne(std::move(entry));
  try {
    co_await opening;
  } catch (const std::exception&) {
    // The next tap opens again.
  }
  if (alive) _opening = false;
}

void AnnouncementsPageState::_toggleHidden() {
  setState([&] { _showHidden = !_showHidden; });
  // Runs on switching to the hidden list; switching back needs no read, as the normal list comes
  // from the feeds.
  if (_showHidden) spawn(_loadHidden(), "inbox hidden list");
}

void AnnouncementsPageState::_showEntryError(const std::string& key, const InboxEntry& entry,
                                             int64_t intent, AccountRequestScope scope,
                                             std::weak_ptr<Route> route) {
  const Alive alive = this->alive();
  // The intent is part of the identity, so two failures of one entry, such as its changes 1 and 2,
  // count as separate errors.
  _showError(key, entry.identity() + ":" + std::to_string(intent),
             [this, alive, entry, intent, scope, route] {
               return alive && _routeCurrent(route) && _intentCurrent(entry, intent, scope);
             });
}

void AnnouncementsPageState::_showError(const std::string& key, std::string identity,
                                        std::function<bool()> stillShown) {
  // `mounted` is tested before `context()` is used. The same `stillShown` then goes along with the
  // notice, so the condition can be tested again after this call.
  if (!mounted() || !stillShown()) return;
  SnackBarHostState* bars = nearestSnackBars(context());
  if (bars == nullptr) return;
  showSnackError(*bars, Key("inbox-error-" + key),
                 {.reason = key,
                  .text = tr(key),
                  .stillCurrent = std::move(stillShown),
                  .screen = std::string("AnnouncementsPage"),
                  .identity = std::move(identity)});
}

}  // namespace quelvo
