/*
 * Takes rows from the cache or the backend into two notifiers, items_ and unread_, and writes
 * changes back to the cache. An ordinary refresh or a restore leaves _generation alone while it
 * waits, but a mark, a clear or a hide raises it at once, so a user's action wins over a fetch
 * begun before it. Setting a notifier runs listeners, which may change the account or start other
 * work, so the guards are tested again between one value and the next.
 */
#pragma once
// One inbox feed (announcements or server notifications, which are twins): the list and unread
// count of the signed-in owner only, its cached copy, single-flight refreshes and the marks.
// Every piece of work captures the owner guard and the generation before its first wait and
// drops its result when either moved.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/announcement.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"
#include "services/notifications/inbox_account_cache.h"
#include "services/notifications/inbox_mutation_queue.h"
#include "services/notifications/inbox_refresh.h"

namespace quelvo {

inline constexpr auto kInboxRefreshThrottle = std::chrono::seconds(120);

// The access-token owner the inbox belongs to ("" while signed out).
inline std::string inboxOwnerNow() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

// Record must offer id, readAt, copyWith, sortTime, toJson and a static fromJson that can refuse a
// row.
template <class Record>
class InboxFeed {
 public:
  using List = std::vector<Record>;
  using Answer = InboxFeedAnswer<Record>;
  struct Config {
    std::string cacheKey;
    std::vector<std::string> clearKeys;
    // Called without a scope by refresh and with the caller's scope by refreshReadState; an empty
    // answer changes nothing.
    std::function<Task<std::optional<Answer>>(std::optional<AccountRequestScope>)> fetch;
    std::function<Task<std::optional<int64_t>>(int64_t id)> markReadRemote;
    // The backend's name of the kind ("announcement" or "push").
    std::string kind;
    std::function<Task<bool>(std::string kind, int64_t id, bool hidden, int64_t revision)>
        setHiddenRemote;
  };

  explicit InboxFeed(Config config) : config_(std::move(config)) {}
  InboxFeed(const InboxFeed&) = delete;
  InboxFeed& operator=(const InboxFeed&) = delete;

  const ValueNotifier<List>& items() {
    _ensureOwner();
    return items_;
  }
  const ValueNotifier<int64_t>& unread() {
    _ensureOwner();
    return unread_;
  }

  // Subscribes once to the account revision, then compares directly as well, which covers the
  // first use, before any notification has come.
  void _ensureOwner() {
    const auto& revision = MyAPI::accountRevision();
    if (attached_.get() != &revision) {
      attached_ = &revision;
      listening_ = revision.addListener([this] { _onAccountChanged(); });
    }
    _onAccountChanged();
  }

  void _onAccountChanged() {
    const std::string owner = inboxOwnerNow();
    const int64_t revision = MyAPI::accountRevision().value();
    // For a signed-in owner only a different owner resets the feed: a move from revision 4 to 5
    // with the same owner keeps the rows. Signed out, the owner is empty on both sides, so the
    // revision decides.
    if (seen_ && owner == _seenOwner && (!owner.empty() || revision == _seenRevision)) return;
    seen_ = true;
    _seenOwner = owner;
    _seenRevision = revision;
    ++_generation;
    _refreshedAt.reset();
    // A new runner, so that the new owner's refresh does not join one still running for the
    // previous owner.
    _refresh = std::make_shared<InboxRefresh>();
    items_.setValue({});
    unread_.setValue(0);
  }

  // The guard is stricter than _onAccountChanged: a new revision ends it even when the owner is
  // the same. Since _ensureOwner can raise _generation, callers read _generation after this call,
  // not before.
  InboxCacheOwner _captureOwner() {
    _ensureOwner();
    const std::string owner = inboxOwnerNow();
    const int64_t revision = MyAPI::accountRevision().value();
    return InboxCacheOwner{owner, [owner, revision] {
                             return MyAPI::accountRevision().value() == revision &&
                                    inboxOwnerNow() == owner;
                           }};
  }

  Task<void> refresh(bool force) {
    _ensureOwner();
    if (!MyAPI::_accessToken()) {
      auto clearing = clear();
      co_await clearing;
      co_return;
    }
    if (!force && _refreshedAt && scheduler().now() - *_refreshedAt < kInboxRefreshThrottle) {
      co_return;
    }
    std::shared_ptr<InboxRefresh> runner = _refresh;
    auto running = runner->run([this] { return _refreshBody(); }, force);
    co_await running;
  }

  Task<void> _refreshBody() {
    if (!MyAPI::_accessToken()) co_return;
    const int64_t revision = MyAPI::accountRevision().value();
    const InboxCacheOwner owner = _captureOwner();
    const int64_t g = _generation;
    auto fetching = config_.fetch(std::nullopt);
    const std::optional<Answer> answer = co_await fetching;
    if (MyAPI::accountRevision().value() != revision || !owner.current() || _generation != g ||
        !answer) {
      co_return;
    }
    // Raised only now that the answer is accepted. This drops a restore still reading, so older
    // cached rows cannot cover fresh ones.
    _generation = g + 1;
    _refreshedAt = scheduler().now();
    items_.setValue(answer->items);
    if (!owner.current() || _generation != g + 1) co_return;
    unread_.setValue(answer->unread);
    if (!owner.current() || _generation != g + 1) co_return;
    auto persisting = _persist(items_.value(), owner);
    co_await persisting;
  }

  Task<void> restore() {
    const InboxCacheOwner owner = _captureOwner();
    const int64_t g = _generation;
    std::optional<InboxCacheRecord> record;
    try {
      auto reading = cache_.read(config_.cacheKey, owner);
      record = co_await reading;
    } catch (const std::exception& e) {
      kInboxFeedLog.debug("{}: restore failed: {}", config_.cacheKey, e.what());
      co_return;
    }
    if (!record || !owner.current() || _generation != g) co_return;
    List list;
    const InboxTime now = scheduler().wallNow();
    for (const auto& row : record->items) {
      if (auto r = Record::fromJson(row, now)) list.push_back(std::move(*r));
    }
    items_.setValue(list);
    if (!owner.current() || _generation != g) co_return;
    // A record without a count is counted from its rows: three rows, one of them read, give 2.
    unread_.setValue(record->unread ? *record->unread : unreadIn(list));
  }

  // Raises _generation so that a fetch under way cannot fill the list again. The values empty
  // before the cache is touched, so a failed removal still leaves the notifiers empty.
  Task<void> clear() {
    const InboxCacheOwner owner = _captureOwner();
    const int64_t g = ++_generation;
    _refreshedAt.reset();
    items_.setValue({});
    if (!owner.current() || _generation != g) co_return;
    unread_.setValue(0);
    if (!owner.current() || _generation != g) co_return;
    try {
      auto removing = cache_.remove(config_.clearKeys, owner);
      co_await removing;
    } catch (const std::exception& e) {
      kInboxFeedLog.debug("{}: clear failed: {}", config_.cacheKey, e.what());
    }
  }

  Task<void> markRead(Record item) {
    const InboxCacheOwner owner = _captureOwner();
    const Record* listed = find(item.id);
    // An item gone from the list or read already is left alone, so marking twice lowers the count
    // once.
    if (listed == nullptr || listed->readAt) co_return;
    const int64_t id = item.id;
    const int64_t g = ++_generation;
    // Lowered before _applyLocally, whose persist stores unread_ along with the rows.
    unread_.setValue(std::max<int64_t>(0, unread_.value() - 1));
    if (owner.current() && _generation == g) {
      _applyLocally(id, owner, std::nullopt, std::optional<InboxTime>(scheduler().wallNow()));
    }
    if (!owner.current()) co_return;
    auto marking = config_.markReadRemote(id);
    const std::optional<int64_t> count = co_await marking;
    if (!owner.current() || _generation != g || !count) co_return;
    unread_.setValue(*count);
    auto persisting = _persist(items_.value(), owner);
    co_await persisting;
  }

  // Replaces the item by its copy with the new read time and/or dismissed flag.
  void _applyLocally(int64_t id, const InboxCacheOwner& owner, std::optional<bool> dismissed,
                     std::optional<std::optional<InboxTime>> readAt) {
    if (!owner.current()) return;
    const int64_t g = _generation;
    List list = items_.value();
    for (auto& r : list) {
      // An empty argument leaves that field as it is; readAt is doubly optional so that "no
      // change" differs from "no time".
      if (r.id == id) r = r.copyWith(readAt, dismissed);
    }
    items_.setValue(list);
    if (owner.current() && _generation == g) spawn(_persist(list, owner), "inbox persist");
  }

  // Bypasses the throttle and the shared runner, so the result speaks for this fetch alone. The
  // throttle is cleared first and set only at the end, so a failed answer leaves the next refresh
  // free to fetch.
  Task<bool> refreshReadState(AccountRequestScope scope) {
    try {
      if (!scope.isCurrent() || !MyAPI::_accessToken()) co_return false;
      const InboxCacheOwner owner = _captureOwner();
      const int64_t g = ++_generation;
      _refreshedAt.reset();
      auto fetching = config_.fetch(scope);
      const std::optional<Answer> answer = co_await fetching;
      if (!scope.isCurrent() || !owner.current() || _generation != g || !answer) co_return false;
      _generation = g + 1;
      items_.setValue(answer->items);
      const auto holds = [&] {
        return scope.isCurrent() && owner.current() && _generation == g + 1;
      };
      if (!holds()) co_return false;
      unread_.setValue(answer->unread);
      if (!holds()) co_return false;
      auto persisting = _persist(items_.value(), owner);
      co_await persisting;
      if (!holds()) co_return false;
      _refreshedAt = scheduler().now();
      co_return true;
    } catch (const std::exception& e) {
      kInboxFeedLog.debug("{}: strict refresh failed: {}", config_.cacheKey, e.what());
    }
    co_return false;
  }

  // Hides (or restores) on the backend; the feed follows only once the backend accepted.
  Task<bool> setHidden(Record item, bool hidden) {
    const InboxCacheOwner owner = _captureOwner();
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    const int64_t revision = scope.expectedAccountRevision();
    // Raised here and not only in the queued body, so a fetch under way is dropped while the
    // change still waits its turn.
    ++_generation;
    _refreshedAt.reset();
    const std::string key = _queueKey(owner.owner, revision, item.id);
    return _mutations.run(key, [this, item = std::move(item), hidden, owner, scope, revision] {
      return _setHiddenBody(item, hidden, owner, scope, revision);
    });
  }

  // Owner u1, kind push and id 7 give "owner:u1:push:7"; signed out at revision 4 it is
  // "revision:4:push:7". The kind keeps equal ids of the two feeds apart.
  std::string _queueKey(const std::string& owner, int64_t revision, int64_t id) const {
    const std::string part =
        owner.empty() ? "revision:" + std::to_string(revision) : "owner:" + owner;
    return part + ":" + config_.kind + ":" + std::to_string(id);
  }

  Task<bool> _setHiddenBody(Record item, bool hidden, InboxCacheOwner owner,
                            AccountRequestScope scope, int64_t revision) {
    if (!owner.current() || !scope.isCurrent()) co_return false;
    ++_generation;
    auto sending = config_.setHiddenRemote(config_.kind, item.id, hidden, revision);
    const bool accepted = co_await sending;
    if (!accepted || !owner.current() || !scope.isCurrent()) co_return false;
    // Raised again after the answer, since a fetch begun during the request may carry the state
    // from before the change.
    const int64_t g = ++_generation;
    List list;
    std::optional<Record> found;
    for (const auto& r : items_.value()) {
      if (r.id != item.id) {
        list.push_back(r);
      } else if (!found) {
        found = r;
      }
    }
    int64_t change = 0;
    if (hidden) {
      // The count moves only when the row does: with 3 unread, hiding a listed unread row gives 2,
      // and hiding it again changes nothing. Restoring adds 1 only if the row was missing and
      // unread.
      change = found && !found->readAt ? -1 : 0;
    } else {
      change = !found && !item.readAt ? 1 : 0;
      // The listed copy wins over the passed item, which may lack a newer read mark.
      list.push_back(found ? *found : item);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Record& a, const Record& b) { return a.sortTime() > b.sortTime(); });
    items_.setValue(list);
    const auto holds = [&] { return owner.current() && scope.isCurrent() && _generation == g; };
    if (!holds()) co_return false;
    unread_.setValue(std::max<int64_t>(0, unread_.value() + change));
    if (!holds()) co_return false;
    _refreshedAt.reset();
    auto persisting = _persist(list, owner);
    co_await persisting;
    // _generation is not tested here: later work on the feed does not undo a change that was
    // taken.
    co_return owner.current() && scope.isCurrent();
  }

  // Stores the rows with unread_ as it stands when this runs, so the count has to be set before. A
  // failed write is logged and goes no further, so callers carry on.
  Task<void> _persist(List list, InboxCacheOwner owner) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& r : list) rows.push_back(r.toJson());
    try {
      auto writing = cache_.write(config_.cacheKey, std::move(rows), owner, unread_.value());
      co_await writing;
    } catch (const std::exception& e) {
      kInboxFeedLog.debug("{}: cache write failed: {}", config_.cacheKey, e.what());
    }
  }

  // Points into items_, so the result is good only until the list is next set.
  const Record* find(int64_t id) const {
    for (const auto& r : items_.value()) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  static int64_t unreadIn(const List& list) {
    return std::count_if(list.begin(), list.end(), [](const Record& r) { return !r.readAt; });
  }
  void _setItems(List list) { items_.setValue(std::move(list)); }
  void _setUnread(int64_t n) { unread_.setValue(n); }
  InboxAccountCache& _cache() { return cache_; }

  // Back to a fresh feed (tests); the notifiers stay, so followers keep following.
  void resetForTest() {
    listening_.reset();
    attached_ = nullptr;
    seen_ = false;
    _seenOwner.clear();
    _seenRevision = -1;
    _generation = 0;
    _refreshedAt.reset();
    _refresh = std::make_shared<InboxRefresh>();
    cache_ = InboxAccountCache();
    _mutations = InboxMutationQueue();
    items_.setValue({});
    unread_.setValue(0);
  }

  int64_t _generation = 0;
  // On the monotonic clock; while empty, the next refresh is not throttled.
  std::optional<MonoTime> _refreshedAt;
  std::shared_ptr<InboxRefresh> _refresh = std::make_shared<InboxRefresh>();
  InboxMutationQueue _mutations;
  std::string _seenOwner;
  int64_t _seenRevision = -1;

 private:
  static constexpr Logger kInboxFeedLog{"Inbox"};
  Config config_;
  ValueNotifier<List> items_{List{}};
  ValueNotifier<int64_t> unread_{0};
  InboxAccountCache cache_;
  bool seen_ = false;
  Borrowed<const ChangeNotifier> attached_;
  Subscription listening_;
};

}  // namespace quelvo
