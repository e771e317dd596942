#pragma once
// Which devices take part in a sampled feature: a stable bucket 0..99 of the device hash.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class TelemetrySampling {
 public:
  static uint32_t fnv1a32(std::string_view text);
  // fnv1a32(text + ":auto_speed_test") % 100.
  static int bucket(std::string_view text);
  static bool includes(std::string_view text, int percentage);
  // SHA-256 hex of the telemetry device id.
  static Task<std::string> deviceHash();
  static std::string deviceHashOf(std::string_view id);
  // Keeps the time of the last poll that returned measurement requests.
  static Task<void> noteTargetedRequest(WallTime at);
};

}  // namespace quelvo
