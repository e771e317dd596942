#pragma once
// How many best-location runs are measuring download speed right now; no automatic speed test
// starts while one is, and one that runs is cancelled when one starts.
#include <functional>

namespace quelvo {

class SpeedTestGate {
 public:
  SpeedTestGate() = delete;

  // Raises the count and calls the cancel hook.
  static void enterBestLocation();
  // Lowers the count by one when it is above zero.
  static void leaveBestLocation();
  static int bestLocationCount();
  static bool bestLocationActive() { return bestLocationCount() > 0; }
  // The speed test scheduler's cancel.
  static void setCancelHook(std::function<void()> hook);

  static void resetForTest();
};

}  // namespace quelvo
