/*
 * Decides whether a download sample counts and turns a valid one into a speed.
 */
#include "features/best_location/download_measurement.h"

namespace quelvo {

bool DownloadMeasurement::valid() const {
  return !reason && bytes >= kDownloadMinValidBytes && elapsed >= kDownloadMinValidElapsed;
}

std::optional<double> DownloadMeasurement::mbps() const {
  if (!valid()) return std::nullopt;
  // Bits per microsecond equal megabits per second: 1,000,000 bytes in 500,000 µs give 16.
  return static_cast<double>(bytes) * 8.0 / static_cast<double>(elapsed.count());
}

DownloadMeasurement DownloadMeasurement::releasePending() {
  return DownloadMeasurement{0, std::chrono::microseconds(0), "release_pending"};
}

}  // namespace quelvo
