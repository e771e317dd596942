/*
 * Translates desktop life-cycle states into toolkit states: the target is first moved to the
 * source's present state, then follows each change the listener reports.
 */
#include "gtk/lifecycle_bridge.h"

namespace quelvo {

LifecycleState toolkitState(AppLifecycleState s) {
  switch (s) {
    case AppLifecycleState::resumed:
      return LifecycleState::resumed;
    case AppLifecycleState::inactive:
      return LifecycleState::inactive;
    case AppLifecycleState::hidden:
      return LifecycleState::paused;  // walks through hidden
    case AppLifecycleState::detached:
      return LifecycleState::detached;
  }
  return LifecycleState::resumed;
}

Subscription followDesktopLifecycle(AppLifecycle& source, AppLifecycleNotifier& target) {
  target.moveTo(toolkitState(source.state()));
  // The listener holds target by reference, so target must outlive the subscription.
  return source.addStateListener(
      [&target](AppLifecycleState s) { target.moveTo(toolkitState(s)); });
}

}  // namespace quelvo
