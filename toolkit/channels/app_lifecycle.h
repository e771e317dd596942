#pragma once
// The application's life cycle as the desktop shows it, and the last word before the process ends.
// The toolkit declares it (its view provides it, its widgets follow it); the platform side
// implements it.
#include <functional>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

enum class AppLifecycleState {
  resumed,   // the window is shown and has the focus
  inactive,  // shown, without the focus
  hidden,    // hidden (to the tray) or minimised
  detached,  // the application is ending
};

class AppLifecycle {
 public:
  static constexpr const char* kServiceName = "app_lifecycle";
  virtual ~AppLifecycle() = default;
  virtual AppLifecycleState state() = 0;
  // Called on every change of state.
  [[nodiscard]] virtual Subscription addStateListener(
      std::function<void(AppLifecycleState)> listener) = 0;
  // Runs once when the application ends, whatever ended it; the process waits for the task
  // (up to a few seconds) before it exits. Null removes it.
  virtual void setExitHandler(std::function<Task<void>()> handler) = 0;
};

}  // namespace quelvo
