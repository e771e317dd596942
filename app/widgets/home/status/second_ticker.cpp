/*
 * Runs the periodic timer only while the app is resumed or inactive. The lifecycle subscription
 * outlasts each pause, so it, not the timer, marks the ticker as started.
 */
#include "widgets/home/status/second_ticker.h"

#include "widgets/lifecycle.h"

namespace quelvo {
namespace {

bool onScreen(LifecycleState s) {
  return s == LifecycleState::resumed || s == LifecycleState::inactive;
}

}  // namespace

void SecondTicker::start(std::function<void()> tick) {
  tick_ = std::move(tick);
  // The timer's lambda reads tick_ at each firing, so swapping the callback is enough here.
  if (running()) return;
  lifecycle_ = appLifecycle().addListener([this](LifecycleState s) {
    if (!onScreen(s)) {
      timer_.cancel();
    } else if (!timer_.active()) {
      tick_();
      arm();
    }
  });
  if (onScreen(appLifecycle().state())) arm();
}

void SecondTicker::stop() {
  lifecycle_.reset();
  timer_.cancel();
}

void SecondTicker::arm() {
  timer_ = scheduler().periodic(kSecondTick, [this] { tick_(); });
}

}  // namespace quelvo
