/*
 * Loads, changes and publishes the current owner's reminder rows. The changing methods hand a
 * transform to _mutate, which queues a step in the owner's preference runner; the step reads the
 * stored JSON, applies the transform, trims, sorts, writes and publishes once the write is
 * confirmed. restore only reads and publishes, while clear empties the published list first and
 * then removes the stored text. These paths share one process-wide state whose generation lets a
 * slow restore notice that something newer was published.
 */
#include "services/notifications/reminder_log.h"

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

struct ReminderLogState {
  ValueNotifier<LoggedReminders> items{LoggedReminders{}};
  // Raised by each publication, by clear and by an account change; restore drops its rows when the
  // number moved while it waited.
  int64_t generation = 0;
  bool listening = false;
  // Keys whose last write or removal was not confirmed: the text stored before it.
  std::map<std::string, std::optional<std::string>> unconfirmedStored;
};

ReminderLogState& reminderLogState() {
  auto& s = lastingProcessInstance<ReminderLogState>();
  // The first access registers the account listener, which empties the published list when the
  // account changes. The flag keeps later accesses from adding another.
  if (!s.listening) {
    s.listening = true;
    ReminderAccount::addListener([] {
      auto& state = lastingProcessInstance<ReminderLogState>();
      ++state.generation;
      state.items.setValue({});
    });
  }
  return s;
}

void reminderLogPublish(LoggedReminders rows, const std::string& owner) {
  auto& s = reminderLogState();
  ++s.generation;
  // The tag is set at publication, not by the transforms; _visible and markReadSnapshot compare it
  // with the owner.
  for (auto& r : rows) r.ownerTag = owner;
  s.items.setValue(std::move(rows));
}

std::optional<std::string> reminderLogText(Prefs& prefs, const std::string& key) {
  auto& s = reminderLogState();
  // A remembered nullopt also counts: it means the key held nothing before the unconfirmed change,
  // so the store is not asked.
  if (auto it = s.unconfirmedStored.find(key); it != s.unconfirmedStored.end()) return it->second;
  return prefs.getString(key);
}

LoggedReminders reminderLogRead(Prefs& prefs, const ReminderAccountScope& scope) {
  const auto text = reminderLogText(prefs, scope.key(kReminderLogKey));
  if (!text) return {};
  const nlohmann::json doc = parseJsonBounded(*text);
  const nlohmann::json* owner = jsonMember(doc, "owner");
  const nlohmann::json* items = jsonMember(doc, "items");
  // The owner inside the document must match as well as the key. On a mismatch the log reads as
  // empty, and the next confirmed change replaces the text.
  if (owner == nullptr || !owner->is_string() || owner->get<std::string>() != scope.owner ||
      items == nullptr || !items->is_array()) {
    return {};
  }
  LoggedReminders rows;
  for (const auto& row : *items) {
    // A row that fromJson turns down is left out here, and so also from the next text written.
    if (auto r = LoggedReminder::fromJson(row)) rows.push_back(std::move(*r));
  }
  return rows;
}

// A change to the stored copy of one row (the first that is the same row); the others stay.
ReminderLog::Transform changingRow(LoggedReminder row,
                                   std::function<void(LoggedReminder&)> change) {
  return [row = std::move(row), change = std::move(change)](LoggedReminders rows) {
    for (auto& r : rows) {
      if (!r.sameRow(row)) continue;
      change(r);
      break;
    }
    return rows;
  };
}

// The text the key held before an unconfirmed change, kept for later reads.
void reminderLogRemember(const std::string& key, std::optional<std::string> confirmed) {
  reminderLogState().unconfirmedStored[key] = std::move(confirmed);
}

Task<bool> reminderLogMutateStep(Prefs& prefs, ReminderAccountScope scope,
                                 ReminderLog::Transform transform, std::function<bool()> admitted,
                                 bool preserveHistory) {
  // Asked inside the queued step, after earlier changes have ended, so a row that vanished from
  // the published list in the meantime is not touched.
  if (admitted && !admitted()) co_return false;
  LoggedReminders rows = transform(reminderLogRead(prefs, scope));
  if (!preserveHistory) {
    const auto oldest = scheduler().wallNow() - kReminderLogKeep;
    // A row exactly 45 days old goes too: when now is day 60, a row of day 15 is dropped and one
    // fired a second later stays.
    std::erase_if(rows, [&](const LoggedReminder& r) { return r.firesAt <= oldest; });
  }
  std::stable_sort(rows.begin(), rows.end(), [](const LoggedReminder& a, const LoggedReminder& b) {
    return a.firesAt > b.firesAt;
  });
  // Rows are sorted newest first by now, so cutting the tail removes the oldest: of 103 rows the
  // last three go.
  if (!preserveHistory && rows.size() > kReminderLogMaxRows) rows.resize(kReminderLogMaxRows);
  // The admission test and the transform are callers' code, so the account is checked again right
  // before the write.
  if (!scope.mayStore()) co_return false;
  const std::string key = scope.key(kReminderLogKey);
  // Taken through reminderLogText rather than straight from the store, so after two unconfirmed
  // writes in a row the remembered text is still the last confirmed one.
  const std::optional<std::string> confirmed = reminderLogText(prefs, key);
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["owner"] = scope.owner;
  doc["items"] = nlohmann::ordered_json::array();
  for (const auto& r : rows) doc["items"].push_back(r.toJson());
  bool written = false;
  try {
    auto writing = prefs.setString(key, doc.dump());
    written = co_await writing;
  } catch (...) {
    // After an exception it is unknown which text the store holds, so reads keep to the earlier
    // one while the error goes on to the caller.
    reminderLogRemember(key, confirmed);
    throw;
  }
  if (!written) {
    reminderLogRemember(key, confirmed);
    co_return false;
  }
  // The store is confirmed again, so reads may go back to it.
  reminderLogState().unconfirmedStored.erase(key);
  // The account may have changed during the write. The text then stays under the former owner's
  // key, but the rows are not published and the caller gets false.
  if (!scope.isCurrent()) co_return false;
  reminderLogPublish(std::move(rows), scope.owner);
  co_return scope.isCurrent();
}

// Publishes nothing, because clear has already emptied the list. An unconfirmed removal keeps the
// earlier text for later reads, as an unconfirmed write does.
Task<bool> reminderLogRemoveStep(Prefs& prefs, ReminderAccountScope scope) {
  if (!scope.mayStore()) co_return false;
  const std::string key = scope.key(kReminderLogKey);
  const std::optional<std::string> confirmed = reminderLogText(prefs, key);
  bool removed = false;
  try {
    auto removing = prefs.remove(key);
    removed = co_await removing;
  } catch (...) {
    reminderLogRemember(key, confirmed);
    throw;
  }
  if (removed) {
    reminderLogState().unconfirmedStored.erase(key);
  } else {
    reminderLogRemember(key, confirmed);
  }
  co_return removed;
}

}  // namespace

const ValueNotifier<LoggedReminders>& ReminderLog::items() { return reminderLogState().items; }

int64_t ReminderLog::generation() { return reminderLogState().generation; }

Task<bool> ReminderLog::_mutate(ReminderAccountScope scope, Transform transform,
                                std::function<bool()> admitted, bool preserveHistory) {
  std::function<Task<bool>(Prefs&)> step = [scope, transform, admitted,
                                            preserveHistory](Prefs& prefs) {
    return reminderLogMutateStep(prefs, scope, transform, admitted, preserveHistory);
  };
  auto running = ReminderOwnedPreferences::run<bool>(scope, std::move(step));
  const std::optional<bool> answer = co_await running;
  // No answer means the runner never called the step, for example because the account had changed;
  // that counts as not written.
  co_return answer.value_or(false);
}

// Matches on owner, id, time and texts, but not on readAt or hidden, so a view's older copy of a
// row still counts as the same one.
bool ReminderLog::_visible(const LoggedReminder& row) {
  const std::string owner = ReminderAccount::currentOwner();
  if (owner.empty() || row.ownerTag != owner) return false;
  for (const auto& r : items().value()) {
    if (r.id == row.id && r.firesAt == row.firesAt && r.title == row.title && r.body == row.body &&
        r.payload == row.payload)
      return true;
  }
  return false;
}

Task<void> ReminderLog::restore(std::optional<ReminderAccountScope> scope) {
  const ReminderAccountScope owner = scope ? *scope : ReminderAccount::capture();
  // Noted before the wait: if it is 7 here and a queued change publishes and makes it 8, the rows
  // read are discarded rather than put over the newer list.
  const int64_t generation = reminderLogState().generation;
  std::function<Task<LoggedReminders>(Prefs&)> read = [owner](Prefs& prefs) {
    return readyTask(reminderLogRead(prefs, owner));
  };
  auto reading = ReminderOwnedPreferences::run<LoggedReminders>(owner, std::move(read));
  std::optional<LoggedReminders> rows = co_await reading;
  if (!rows || !owner.isCurrent() || reminderLogState().generation != generation) co_return;
  reminderLogPublish(std::move(*rows), owner.owner);
}

Task<void> ReminderLog::markRead(LoggedReminder row) {
  const ReminderAccountScope scope = ReminderAccount::capture();
  if (row.readAt || !_visible(row)) co_return;
  const auto now = scheduler().wallNow();
  Transform transform = changingRow(row, [now](LoggedReminder& r) { r.readAt = now; });
  // Visibility was tested above for the moment of the call and is tested again when the step's
  // turn comes.
  auto mutating = _mutate(scope, std::move(transform), [row] { return _visible(row); });
  co_await mutating;
}

Task<bool> ReminderLog::setHidden(LoggedReminder row, bool hidden) {
  const ReminderAccountScope scope = ReminderAccount::capture();
  if (!scope.mayStore() || !_visible(row)) co_return false;
  // Shared with the transform, which runs later in the queue. It stays false when the stored list
  // lacks the row, and the result is then false even though the write succeeded.
  auto found = std::make_shared<bool>(false);
  Transform transform = changingRow(row, [hidden, found](LoggedReminder& r) {
    r.hidden = hidden;
    *found = true;
  });
  auto mutating = _mutate(scope, std::move(transform), [row] { return _visible(row); });
  const bool written = co_await mutating;
  co_return written&&* found&& scope.isCurrent();
}

// Marks a stored row only if it and its match in the snapshot are both unread, not hidden and
// fired by readAt. With readAt at 12:00, a row of 12:01 stays unread, as does one that arrived
// after the snapshot was taken.
LoggedReminders ReminderLog::applyReadSnapshot(const LoggedReminders& stored,
                                               const LoggedReminders& snapshot,
                                               LoggedReminder::Time readAt) {
  const auto eligible = [readAt](const LoggedReminder& r) {
    return !r.readAt && !r.hidden && r.firesAt <= readAt;
  };
  LoggedReminders out = stored;
  for (auto& r : out) {
    if (!eligible(r)) continue;
    for (const auto& s : snapshot) {
      if (eligible(s) && s.id == r.id && s.category == r.category && s.firesAt == r.firesAt &&
          s.title == r.title && s.body == r.body && s.payload == r.payload) {
        r.readAt = readAt;
        break;
      }
    }
  }
  return out;
}

Task<bool> ReminderLog::markReadSnapshot(LoggedReminders rows, LoggedReminder::Time readAt,
                                         ReminderAccountScope scope) {
  if (!scope.mayStore()) co_return false;
  for (const auto& r : rows) {
    // One row of another owner refuses the whole call, before anything is queued.
    if (r.ownerTag != scope.owner) co_return false;
  }
  Transform transform = [rows, readAt](LoggedReminders stored) {
    return applyReadSnapshot(stored, rows, readAt);
  };
  // The last argument keeps history: marking rows as read drops none for age or for the limit of
  // 100.
  auto mutating = _mutate(
      scope, std::move(transform), [scope] { return scope.isCurrent(); }, true);
  co_return co_await mutating;
}

Task<bool> ReminderLog::recordShown(int64_t id, ReminderCategory category, std::string title,
                                    std::string body, std::string payload,
                                    ReminderAccountScope scope) {
  LoggedReminder row;
  row.id = id;
  row.category = category;
  row.title = std::move(title);
  row.body = std::move(body);
  row.payload = std::move(payload);
  // The row carries the time of this call, not a planned time. It is appended without looking for
  // an equal id, so showing the same reminder twice logs two rows.
  row.firesAt = scheduler().wallNow();
  Transform transform = [row](LoggedReminders rows) {
    rows.push_back(row);
    return rows;
  };
  auto mutating = _mutate(scope, std::move(transform));
  co_return co_await mutating;
}

Task<void> ReminderLog::clear() {
  const ReminderAccountScope scope = ReminderAccount::capture();
  if (!scope.isCurrent()) co_return;
  auto& s = reminderLogState();
  // The list empties at once, without waiting for the store, and the new generation keeps a
  // restore already under way from bringing the rows back. When signed out, the work ends after
  // this.
  ++s.generation;
  s.items.setValue({});
  if (!scope.isCurrent() || !scope.mayStore()) co_return;
  std::function<Task<bool>(Prefs&)> remove = [scope](Prefs& prefs) {
    return reminderLogRemoveStep(prefs, scope);
  };
  auto removing = ReminderOwnedPreferences::run<bool>(scope, std::move(remove));
  co_await removing;
}

void ReminderLog::resetForTest() {
  lastingProcessSlot<ReminderLogState>() = std::make_unique<ReminderLogState>();
}

}  // namespace quelvo
