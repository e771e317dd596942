#pragma once
// One leased download-speed result: the bytes of the measured download, its time from the
// response head to its end, and a failure code (nothing when it was measured).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quelvo {

constexpr int64_t kDownloadMinValidBytes = 65536;
constexpr auto kDownloadMinValidElapsed = std::chrono::microseconds(500000);

struct DownloadMeasurement {
  int64_t bytes = 0;
  std::chrono::microseconds elapsed{0};
  std::optional<std::string> reason;

  bool valid() const;
  // Megabits per second (10^6 bits) when valid.
  std::optional<double> mbps() const;

  static DownloadMeasurement releasePending();
  bool operator==(const DownloadMeasurement&) const = default;
};

}  // namespace quelvo
