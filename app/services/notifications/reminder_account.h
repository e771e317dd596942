#pragma once
// Who the reminder machinery works for. `ReminderAccount` watches the account revision and counts
// real account changes (another owner, or any change while signed out); `ReminderAccountScope` is
// the account captured before a wait and re-checked after it; `ReminderOwnedPreferences` runs the
// owner's preference work one piece at a time, only while its scope is current.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/serial_chain.h"
#include "foundation/task.h"
#include "services/prefs/prefs.h"

namespace quelvo {

// The account at one moment: owner (empty when signed out), revision and account-change counter.
struct ReminderAccountScope {
  std::string owner;
  int64_t revision = -1;
  int64_t counter = 0;

  bool isCurrent() const;
  // The owner is known and the scope is current: required for every owner-scoped write.
  bool mayStore() const;
  // name + ".owner." + the owner as a URI component.
  std::string key(const std::string& name) const;
  bool operator==(const ReminderAccountScope&) const = default;
};

class ReminderAccount {
 public:
  static ReminderAccountScope capture();
  // Listeners live as long as the process and are called on every detected account change.
  static void addListener(std::function<void()> listener);
  static int64_t counter();
  // The owner MyAPI holds now.
  static std::string currentOwner();

  // Tests: forgets the watcher, the counter and the listeners (after MyAPI::resetForTest).
  static void resetForTest();
};

class ReminderOwnedPreferences {
 public:
  // Runs `action` after every earlier run ended, with the preferences, only while `scope` holds
  // an owner and is current (before and after opening the preferences); nothing when not called.
  // The caller gets the action's value or error; later runs never see either.
  template <class T>
  static Task<std::optional<T>> run(ReminderAccountScope scope,
                                    std::function<Task<T>(Prefs&)> action) {
    std::function<Task<std::optional<T>>()> step = [scope, action = std::move(action)] {
      return _guarded<T>(scope, action);
    };
    return _chain().run<std::optional<T>>(std::move(step));
  }

  static SerialChain& _chain();
  static void resetForTest();

 private:
  template <class T>
  static Task<std::optional<T>> _guarded(ReminderAccountScope scope,
                                         std::function<Task<T>(Prefs&)> action) {
    if (scope.owner.empty() || !scope.isCurrent()) co_return std::nullopt;
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (scope.owner.empty() || !scope.isCurrent() || prefs == nullptr) co_return std::nullopt;
    Task<T> acting = action(*prefs);
    T value = co_await acting;
    co_return std::optional<T>(std::move(value));
  }
};

}  // namespace quelvo
