#pragma once
// Waiting for a real view to come to rest, for tests that draw in a window: a condition, never a
// fixed pause, with a limit past which the test fails.
#include <chrono>
#include <functional>

#include "foundation/scheduler.h"
#include "widgets/root_view.h"

namespace quelvo::testing {

// How long a page may keep changing after an action before the test fails.
constexpr std::chrono::milliseconds kSettleLimit{10000};

// The view is still: no transition runs and no frame is due, unless a looping animation (a
// spinner) keeps frames coming for good (only while the view is shown).
inline bool viewStill(const RootView& view) {
  if (view.buildingFrame() || view.hasFiniteTickers()) return false;
  return (view.hasActiveTickers() && view.shown()) || !view.frameScheduled();
}

// Runs the loop until ready() holds and then the view is still; false past the limit. Still means
// still across one more turn of the loop: work posted for that turn (an animation a layout asked
// for) may schedule a frame, which no timer or ticker shows yet.
inline bool settleView(const RootView& view, const std::function<bool()>& ready,
                       std::chrono::milliseconds limit = kSettleLimit) {
  int frame = -1;
  bool stillBefore = false;
  return runMainLoopUntil(
      [&] {
        if (!ready() || !viewStill(view)) {
          frame = -1;
          stillBefore = false;
          return false;
        }
        if (!stillBefore) {
          stillBefore = true;
          return false;
        }
        if (!view.hasActiveTickers() || !view.shown()) return true;
        // A looping animation keeps a frame due: one more frame builds whatever else changed.
        if (frame < 0) frame = view.frameCount();
        return view.frameCount() > frame;
      },
      limit);
}

inline bool settleView(const RootView& view, std::chrono::milliseconds limit = kSettleLimit) {
  return settleView(
      view, [] { return true; }, limit);
}

}  // namespace quelvo::testing
