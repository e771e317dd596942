#pragma once
// The memory of MyAPI::keepTokenFresh: when its last refresh started (monotonic, so a clock set
// back cannot shorten or stretch the pause).
#include <chrono>
#include <optional>

#include "foundation/scheduler.h"

namespace quelvo {

inline constexpr auto kTokenFreshnessLead = std::chrono::seconds(120);
inline constexpr auto kTokenFreshnessPause = std::chrono::seconds(30);

class TokenFreshness {
 public:
  static std::optional<MonoTime>& lastRefreshStart();
  static void forget() { lastRefreshStart().reset(); }
};

}  // namespace quelvo
