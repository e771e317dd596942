#pragma once
// Where a flow-C trial stands on its ladder: stage 1 (the guest's short test), stage 2 (the
// longer continuation after sign-in) and, above both, keeping the route.
#include <cstdint>
#include <optional>

#include "features/nopay/models/trial_status.h"

namespace quelvo {

inline constexpr int64_t kNopayStage2MinutesFallback = 25;

struct NopayCLadder {
  int step = 0;                         // 0 not connected yet, 1 stage 1, 2 stage 2
  std::optional<int64_t> stageSeconds;  // always none at step 0
  int64_t stage2Minutes = kNopayStage2MinutesFallback;
  bool operator==(const NopayCLadder&) const = default;
};

// `stage1Minutes` is the stage-1 length the caller knows (the offer's or the start's minutes).
NopayCLadder nopayCLadder(const std::optional<TrialStatus>& status, int64_t stage1Minutes);

}  // namespace quelvo
