/*
 * Keeps a count of best-location runs and one cancel hook in a function-local static. Each enter
 * needs its own leave, as the gate stays active until the count is back at zero.
 */
#include "services/speed_test_gate/speed_test_gate.h"

namespace quelvo {

namespace {

struct SpeedTestGateState {
  int count = 0;
  std::function<void()> cancelHook;
};

SpeedTestGateState& speedTestGateState() {
  static SpeedTestGateState state;
  return state;
}

}  // namespace

void SpeedTestGate::enterBestLocation() {
  auto& state = speedTestGateState();
  // Counted before the hook runs, so a hook that asks bestLocationActive() already gets true.
  ++state.count;
  // Best location takes precedence over a speed test of any kind.
  if (state.cancelHook) state.cancelHook();
}

void SpeedTestGate::leaveBestLocation() {
  auto& state = speedTestGateState();
  if (state.count > 0) --state.count;
}

int SpeedTestGate::bestLocationCount() { return speedTestGateState().count; }

void SpeedTestGate::setCancelHook(std::function<void()> hook) {
  speedTestGateState().cancelHook = std::move(hook);
}

void SpeedTestGate::resetForTest() { speedTestGateState() = SpeedTestGateState(); }

}  // namespace quelvo
