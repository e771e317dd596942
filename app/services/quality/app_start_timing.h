#pragma once
// One cold start, measured once and reported as "app_start_timing": when the entry reached the
// running view tree, the first frame, the first successful backend request (and the failures
// before it) and the first services list. Sent at home ready or 60 s after the start.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "foundation/test_mode.h"

namespace quelvo {

inline constexpr auto kStartTimingDeadline = std::chrono::seconds(60);
inline constexpr auto kIpv6ProbeLimit = std::chrono::seconds(2);

// Start timing is telemetry: off in test programs unless a test forces it.
inline TestModeSwitch appStartTimingSwitch;

class AppStartTiming {
 public:
  // Runs a callback once after the next drawn frame.
  using FrameScheduler = std::function<void(std::function<void()>)>;

  static void begin();
  static void afterRunApp(const FrameScheduler& afterFrame);
  static void observeApi(bool ok);
  static void markHomeReady();
  static Task<void> send();
  static std::string deviceClass();

  // Replaceable for tests; _hasGlobalIpv6 by default.
  static std::function<Task<bool>()>& hasIpv6();
  static Task<bool> _hasGlobalIpv6();
  // True for an IPv6 address text in 2000::/3.
  static bool isGlobalIpv6(const std::string& address);

  // appStartTimingSwitch, unless resetForTest forced an answer.
  static bool enabled();
  static bool sent();
  static void resetForTest(std::optional<bool> enabled = std::nullopt);
};

}  // namespace quelvo
