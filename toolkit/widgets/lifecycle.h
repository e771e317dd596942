#pragma once
// The application's life cycle as pages and services see it. The desktop source (the window shown
// and focused, shown without focus, hidden to the tray or minimised, ending) feeds it; moves pass
// through the states in between, so a listener sees resumed -> inactive -> hidden -> paused on the
// way down and the reverse on the way up.
#include <functional>
#include <map>

#include "foundation/notifier.h"

namespace quelvo {

enum class LifecycleState {
  resumed,   // visible and focused
  inactive,  // visible without focus (the user works in another window)
  hidden,    // not visible
  paused,    // not visible, nothing to draw
  detached,  // the application is ending
};

const char* lifecycleName(LifecycleState s);

class AppLifecycleNotifier {
 public:
  LifecycleState state() const { return state_; }
  // Moves to s through the states in between; each step notifies.
  void moveTo(LifecycleState s);
  [[nodiscard]] Subscription addListener(std::function<void(LifecycleState)> fn);

 private:
  void step(LifecycleState s);
  LifecycleState state_ = LifecycleState::resumed;
  std::map<int, std::function<void(LifecycleState)>> listeners_;
  int next_ = 0;
};

// The process-wide one.
AppLifecycleNotifier& appLifecycle();

// The desktop window's facts mapped onto a state.
LifecycleState lifecycleFor(bool visible, bool focused, bool ending = false);

}  // namespace quelvo
