#pragma once
// How many best-location runs are measuring download speed right now; no automatic speed test
// starts while one is.
namespace quelvo {

class SpeedTestGate {
 public:
  SpeedTestGate() = delete;

  static void enterBestLocation();
  // Lowers the count by one when it is above zero.
  static void leaveBestLocation();
  static int bestLocationCount();
  static bool bestLocationActive() { return bestLocationCount() > 0; }

  static void resetForTest();
};

}  // namespace quelvo
