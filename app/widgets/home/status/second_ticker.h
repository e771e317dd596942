#pragma once
// A once-a-second rebuild for a clock on screen. Nobody reads the clock while the window is hidden
// or minimised, so the ticker stops then, and it catches up at once when the window shows again.
#include <functional>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"

namespace quelvo {

inline constexpr Duration kSecondTick{1000};

class SecondTicker {
 public:
  // Ticks every second from now on (a running ticker keeps its pace and takes the new tick).
  void start(std::function<void()> tick);
  void stop();
  // Started and not stopped (it may be waiting for the window to show).
  bool running() const { return lifecycle_.active(); }

 private:
  void arm();
  std::function<void()> tick_;
  ScopedTimer timer_;
  Subscription lifecycle_;
};

}  // namespace quelvo
