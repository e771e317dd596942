/*
 * Keeps the current life cycle state and tells listeners of each change, walking through
 * neighbouring states so that none is skipped on the way between resumed and paused.
 */
#include "widgets/lifecycle.h"

#include <map>

namespace quelvo {

const char* lifecycleName(LifecycleState s) {
  switch (s) {
    case LifecycleState::resumed:
      return "resumed";
    case LifecycleState::inactive:
      return "inactive";
    case LifecycleState::hidden:
      return "hidden";
    case LifecycleState::paused:
      return "paused";
    case LifecycleState::detached:
      return "detached";
  }
  return "?";
}

void AppLifecycleNotifier::step(LifecycleState s) {
  state_ = s;
  // Iterates over a copy, so a listener may add or remove listeners while it runs. One removed
  // during the round is skipped, and one added waits for the next step.
  auto ls = listeners_;
  for (auto& [id, fn] : ls)
    if (listeners_.count(id)) fn(s);
}

void AppLifecycleNotifier::moveTo(LifecycleState target) {
  if (target == state_) return;
  // Detached lies outside the walk and is entered or left in a single step.
  if (target == LifecycleState::detached || state_ == LifecycleState::detached) return step(target);
  // resumed(0) .. paused(3): walk one state at a time.
  int from = static_cast<int>(state_), to = static_cast<int>(target);
  // From paused (3) to resumed (0) the direction is -1 and listeners hear 2, 1, 0. The numbers
  // come from the order of the enum, which must therefore stay as it is.
  int dir = to > from ? 1 : -1;
  for (int i = from + dir;; i += dir) {
    step(static_cast<LifecycleState>(i));
    if (i == to) break;
  }
}

Subscription AppLifecycleNotifier::addListener(std::function<void(LifecycleState)> fn) {
  int id = next_++;
  listeners_[id] = std::move(fn);
  return Subscription([this, id] { listeners_.erase(id); });
}

AppLifecycleNotifier& appLifecycle() {
  static AppLifecycleNotifier n;
  return n;
}

// Ending outweighs visibility, and visibility outweighs focus. Hidden is not answered here;
// listeners meet it as a step between inactive and paused.
LifecycleState lifecycleFor(bool visible, bool focused, bool ending) {
  if (ending) return LifecycleState::detached;
  if (!visible) return LifecycleState::paused;
  return focused ? LifecycleState::resumed : LifecycleState::inactive;
}

}  // namespace quelvo
