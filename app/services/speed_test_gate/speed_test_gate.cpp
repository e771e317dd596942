#include "services/speed_test_gate/speed_test_gate.h"

namespace quelvo {

namespace {
int& count() {
  static int value = 0;
  return value;
}
}  // namespace

void SpeedTestGate::enterBestLocation() { ++count(); }

void SpeedTestGate::leaveBestLocation() {
  if (count() > 0) --count();
}

int SpeedTestGate::bestLocationCount() { return count(); }

void SpeedTestGate::resetForTest() { count() = 0; }

}  // namespace quelvo
