#pragma once
// The backend's clock as lease deadlines need it: the Date of a recent, quick, uncached GET reply
// of the current API base, advanced by the local monotonic clock. It is usable for 30 s and only
// for the base that gave it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/scheduler.h"
#include "services/my_api/api_hooks.h"

namespace quelvo {

constexpr auto kSpeedClockMaxElapsed = std::chrono::seconds(5);
constexpr auto kSpeedClockFreshFor = std::chrono::seconds(30);
constexpr auto kSpeedLeaseDeadline = std::chrono::seconds(120);

class SpeedServerClock {
 public:
  // The process-wide clock, created on first use.
  static SpeedServerClock& instance();
  static void resetForTest();

  // Takes the sample's date when every acceptance rule holds; anything else changes nothing.
  void observe(const SpeedClockSample& sample);
  // The server's time now. Throws SpeedRecoveryFailure "clock_unavailable" without a date of
  // `base` observed at most 30 s ago.
  WallTime current(const std::string& base) const;
  // current() + 120 s in whole Unix seconds, rounded down.
  int64_t fixedDeadline(const std::string& base) const;

  // The instant of an HTTP date that is written exactly in the canonical form.
  static std::optional<WallTime> canonicalHttpDate(std::string_view text);

 private:
  std::optional<WallTime> serverDate_;
  std::optional<MonoTime> observedAt_;
  std::string base_;
};

// Whole Unix seconds, rounded down.
int64_t speedUnixSeconds(WallTime time);

}  // namespace quelvo
