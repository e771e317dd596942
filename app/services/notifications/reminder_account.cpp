/*
 * Decides which changes of MyAPI's account revision are real account changes, and lets callers
 * test later whether an account they captured still holds. The first capture or addListener starts
 * the watch on one process-wide state of last owner, last revision, counter and listeners. When
 * the revision moves, the handler compares owners, raises the counter and calls the listeners. A
 * scope's check compares its three captured values with the live ones.
 */
#include "services/notifications/reminder_account.h"

#include <memory>
#include <utility>
#include <vector>

#include "foundation/notifier.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

struct ReminderAccountState {
  bool started = false;
  std::string lastOwner;
  int64_t revision = -1;
  int64_t counter = 0;
  std::vector<std::function<void()>> listeners;
  Subscription watch;
};

ReminderAccountState& reminderAccountState() {
  return lastingProcessInstance<ReminderAccountState>();
}

void reminderAccountRevisionChanged() {
  auto& s = reminderAccountState();
  const std::string owner = ReminderAccount::currentOwner();
  const int64_t revision = MyAPI::accountRevision().value();
  // With the same signed-in owner, revision 4 to 5 leaves the counter alone; signed out, there is
  // no owner to tell accounts apart, so the same step counts as a change.
  const bool changed = owner != s.lastOwner || (owner.empty() && revision != s.revision);
  s.lastOwner = owner;
  s.revision = revision;
  if (!changed) return;
  // Raised before the listeners run, so a scope captured inside one already carries the new count.
  ++s.counter;
  // A listener added while these run waits for the next change.
  const auto listeners = s.listeners;
  for (const auto& listener : listeners) listener();
}

void startReminderAccountWatch() {
  auto& s = reminderAccountState();
  if (s.started) return;
  s.started = true;
  // The baseline is taken before subscribing; otherwise the first notification would be compared
  // with an empty owner and revision -1.
  s.lastOwner = ReminderAccount::currentOwner();
  s.revision = MyAPI::accountRevision().value();
  s.watch = MyAPI::accountRevision().addListener(reminderAccountRevisionChanged);
}

}  // namespace

bool ReminderAccountScope::isCurrent() const {
  // A new revision alone ends a scope, even when the owner is the same and the counter did not
  // move.
  return revision == MyAPI::accountRevision().value() && owner == ReminderAccount::currentOwner() &&
         counter == ReminderAccount::counter();
}

bool ReminderAccountScope::mayStore() const { return !owner.empty() && isCurrent(); }

std::string ReminderAccountScope::key(const std::string& name) const {
  return name + ".owner." + encodeUriComponent(owner);
}

ReminderAccountScope ReminderAccount::capture() {
  startReminderAccountWatch();
  return {.owner = currentOwner(),
          .revision = MyAPI::accountRevision().value(),
          .counter = reminderAccountState().counter};
}

void ReminderAccount::addListener(std::function<void()> listener) {
  startReminderAccountWatch();
  reminderAccountState().listeners.push_back(std::move(listener));
}

int64_t ReminderAccount::counter() { return reminderAccountState().counter; }

std::string ReminderAccount::currentOwner() {
  return MyAPI::_accessTokenOwner(MyAPI::_accessToken());
}

void ReminderAccount::resetForTest() { reminderAccountState() = ReminderAccountState(); }

SerialChain& ReminderOwnedPreferences::_chain() {
  static auto* chain = new SerialChain();
  return *chain;
}

void ReminderOwnedPreferences::resetForTest() { _chain() = SerialChain(); }

}  // namespace quelvo
