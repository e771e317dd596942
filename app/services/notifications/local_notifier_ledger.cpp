// LocalNotifier's ledgers: the reminder ids it showed for an owner (withdrawn after an account
// change) and the blocked-site custody's notices (withdrawn before the next custody's first).
#include <charconv>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/my_api/state_error.h"
#include "services/notifications/local_notifier.h"
#include "services/prefs/prefs.h"
#include "utils/whole_decimal.h"

namespace quelvo {
namespace {

// The set gives the ids in ascending order and without duplicates.
std::vector<std::string> localNotifierIdTexts(const std::set<int>& ids) {
  std::vector<std::string> out;
  for (int id : ids) out.push_back(std::to_string(id));
  return out;
}

// An entry that does not read as a number from 41000 to 41999 gives nothing, so a damaged ledger
// cannot make _cancelOwned withdraw another kind of notice.
std::optional<int> localNotifierReminderId(const std::string& text) {
  return wholeDecimalWithin<int>(text, kReminderIdFirst, kReminderIdLast);
}

// The owner clear's failure is logged, the blocked clear's ignored.
Task<void> localNotifierAfterFlush(Task<bool> flush, bool logFailure) {
  try {
    co_await flush;
  } catch (...) {
    // Cancellation still travels on; other failures end here, and the pending flag they leave set
    // lets a later flush try again.
    rethrowIfCancelled();
    if (logFailure)
      logLine(LogLevel::info,
              "LocalNotifier: account clear failed: " + describeCurrentException().logLine());
  }
}

}  // namespace

// Remembers a shown reminder in memory first and then in the prefs, so that _cancelOwned knows the
// id even when the write does not happen. Ids outside the reminder range are ignored.
Task<void> LocalNotifier::_trackOwned(ReminderAccountScope scope, int id) {
  if (id < kReminderIdFirst || id > kReminderIdLast || !scope.mayStore()) co_return;
  tracked_.insert(id);
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  // The account may have changed while the prefs were opening.
  if (!scope.mayStore()) co_return;
  auto writing = prefs->setStringList(kReminderOwnedIdsKey, localNotifierIdTexts(tracked_));
  co_await writing;
}

// Merges the ids in memory with the stored ones, withdraws them if includeDelivered is set, and
// saves what is left. False means that the owner changed or the notifier is not initialized; a
// ledger that cannot be saved throws.
Task<bool> LocalNotifier::_cancelOwned(ReminderAccountScope scope, bool includeDelivered) {
  if (!scope.isCurrent() || !initialized_) co_return false;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!scope.isCurrent()) co_return false;
  std::set<int> known = tracked_;
  const auto stored = prefs->getStringList(kReminderOwnedIdsKey);
  for (const auto& text : stored.value_or(std::vector<std::string>{}))
    if (auto id = localNotifierReminderId(text)) known.insert(*id);
  // With 41003 tracked, 41007 stored and 41009 listed by the desktop, true withdraws all three and
  // removes the key. False withdraws none and writes 41003 and 41007 back.
  std::set<int> cancel = includeDelivered ? known : std::set<int>{};
  auto plugin = _plugin();
  if (includeDelivered && plugin) {
    try {
      auto listing = plugin->listDelivered();
      for (int id : co_await listing)
        if (id >= kReminderIdFirst && id <= kReminderIdLast) cancel.insert(id);
    } catch (...) {
      rethrowIfCancelled();
      // This desktop cannot list them.
    }
    if (!scope.isCurrent()) co_return false;
  }
  for (int id : cancel) {
    // Checked before each withdrawal, because every co_await gives the account a chance to change.
    if (!scope.isCurrent()) co_return false;
    if (!plugin) continue;
    auto cancelling = plugin->cancel(id);
    co_await cancelling;
  }
  if (!scope.isCurrent()) co_return false;
  std::set<int> remaining;
  for (int id : known)
    if (!cancel.count(id)) remaining.insert(id);
  // All known ids stay in memory until the save is confirmed, so a failed save loses none of them;
  // only then does tracked_ shrink to the remaining ones.
  tracked_.insert(known.begin(), known.end());
  bool confirmed = false;
  if (remaining.empty()) {
    auto removing = prefs->remove(kReminderOwnedIdsKey);
    confirmed = co_await removing;
  } else {
    auto writing = prefs->setStringList(kReminderOwnedIdsKey, localNotifierIdTexts(remaining));
    confirmed = co_await writing;
  }
  if (!confirmed) throw StateError("Reminder cleanup ledger was not saved");
  if (!scope.isCurrent()) co_return false;
  tracked_ = remaining;
  co_return true;
}

// The ledger key is the same for all owners, so the scope of the new owner is enough to find and
// withdraw the notices of the previous one.
Task<bool> LocalNotifier::_flushOwnerClear() {
  while (ownerClearPending_) {
    const ReminderAccountScope scope = ReminderAccount::capture();
    auto cancelling = _cancelOwned(scope, true);
    const bool done = co_await cancelling;
    // If the account changed again during the clean-up, the result is dropped and the loop starts
    // over with a fresh scope. The flag falls only under a scope that is still current.
    if (scope.isCurrent()) {
      if (!done) co_return false;
      ownerClearPending_ = false;
    }
  }
  co_return true;
}

// Turns an unfinished clean-up into an exception, so that the caller stops before it touches the
// ledger for the new owner.
Task<void> LocalNotifier::_requireOwnerClear() {
  auto flushing = _flushOwnerClear();
  if (!co_await flushing) throw StateError("Reminder owner cleanup awaits plugin initialization");
}

Task<void> LocalNotifier::apply(std::vector<PlannedNotification>, ReminderAccountScope scope) {
  std::function<Task<void>()> task = [this, scope] { return _applyTask(scope); };
  return _enqueue<void>(std::move(task));
}

Task<void> LocalNotifier::_applyTask(ReminderAccountScope scope) {
  if (!scope.isCurrent()) co_return;
  // Called directly and not through _enqueue: this already runs in the serial queue, and waiting
  // there for a later task would never end.
  auto clearing = _requireOwnerClear();
  co_await clearing;
  if (!scope.isCurrent()) co_return;
  auto cancelling = _cancelOwned(scope, false);
  co_await cancelling;
}

// ---- blocked-site custody ----

Task<bool> LocalNotifier::_flushBlockedClear() {
  // The flag starts out true, so the first call in a process also withdraws what the custody still
  // has in its inventory.
  if (!blockedClearPending_) co_return true;
  auto listing = blocked_.inventory();
  const std::vector<int> inventory = co_await listing;
  // An empty inventory needs no plug-in and passes; a filled one waits, with the flag still set,
  // until the notifier is initialized.
  if (!inventory.empty() && !initialized_) co_return false;
  if (auto plugin = _plugin()) {
    for (int id : inventory) {
      auto cancelling = plugin->cancel(id);
      co_await cancelling;
    }
  }
  // Forgotten only after the withdrawals: if one throws, the inventory and the flag remain for the
  // next attempt.
  auto forgetting = blocked_.forgetInventory();
  co_await forgetting;
  shownBlockedEpoch_.reset();
  blockedClearPending_ = false;
  co_return true;
}

Task<bool> LocalNotifier::showBlockedOwned(BlockedOwnedNotice notice) {
  std::function<Task<bool>()> task = [this, notice] { return _showBlockedTask(notice); };
  return _enqueue<bool>(std::move(task));
}

Task<bool> LocalNotifier::_showBlockedTask(BlockedOwnedNotice notice) {
  // A notice without an ownerCurrent function counts as not current; calling the empty function
  // would throw.
  const auto current = [&notice] { return notice.ownerCurrent && notice.ownerCurrent(); };
  if (!current() || !notice.valid) co_return false;
  auto flushing = _flushBlockedClear();
  if (!co_await flushing || !current()) co_return false;
  // The custody must know the notice before it appears, or a later clean-up would not find its id
  // in the inventory.
  auto remembering = blocked_.remember(notice);
  if (!co_await remembering || !current()) co_return false;
  shownBlockedEpoch_ = notice.ownerEpoch;
  if (initialized_) {
    if (auto plugin = _plugin()) {
      DesktopNotificationDetails details;
      details.actions.push_back({kBlockedExplainAction, notice.actionTitle});
      auto showing = plugin->show(notice.id, notice.title, notice.body, details, notice.payload);
      co_await showing;
    }
  }
  if (current()) co_return true;
  // The owner lapsed while the notice was being shown, so it may be on screen; the next flush
  // withdraws it.
  blockedClearPending_ = true;
  co_return false;
}

Task<bool> LocalNotifier::withdrawBlockedOwner(std::string ownerEpoch) {
  // Only the epoch shown last can have a notice up; any other, or none shown, is answered at once
  // without the queue.
  if (shownBlockedEpoch_ != ownerEpoch) return readyTask(true);
  blockedClearPending_ = true;
  std::function<Task<bool>()> task = [this] { return _flushBlockedClear(); };
  return _enqueue<bool>(std::move(task));
}

// Both flags are set before anything is queued, so a task already waiting sees them when its turn
// comes. The two flushes are separate tasks, and a failure in one does not stop the other.
void LocalNotifier::_accountChanged() {
  ownerClearPending_ = true;
  blockedClearPending_ = true;
  std::function<Task<bool>()> owner = [this] { return _flushOwnerClear(); };
  spawn(localNotifierAfterFlush(_enqueue<bool>(std::move(owner)), true), "account clear");
  std::function<Task<bool>()> blocked = [this] { return _flushBlockedClear(); };
  spawn(localNotifierAfterFlush(_enqueue<bool>(std::move(blocked)), false), "blocked clear");
}

}  // namespace quelvo
