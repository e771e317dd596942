#include "features/nopay/flow_c/nopay_c_ladder.h"

#include <cmath>

#include "foundation/saturating.h"
namespace quelvo {

NopayCLadder nopayCLadder(const std::optional<TrialStatus>& status, int64_t stage1Minutes) {
  NopayCLadder ladder;
  if (!status) return ladder;
  // Minutes and seconds come from the server; far-off values must not wrap round.
  const int64_t s1 = saturatingMul(stage1Minutes, 60);
  const int64_t rest = saturatingSub(status->capS, s1);
  // std::llround rounds halves away from zero: 1830 s after a 5-minute stage 1 gives 26.
  ladder.stage2Minutes =
      rest < 1 ? kNopayStage2MinutesFallback : std::llround(static_cast<double>(rest) / 60.0);
  auto positive = [](int64_t s) { return s > 0 ? std::optional<int64_t>(s) : std::nullopt; };
  if (status->sessionNo >= 2) {
    ladder.step = 2;
    ladder.stageSeconds = positive(status->allowedS);
  } else if (status->bonusGranted) {
    // The first session's allowance covers both stages.
    ladder.step = 2;
    ladder.stageSeconds = positive(saturatingSub(status->allowedS, s1));
  } else if (status->connectedAt) {
    ladder.step = 1;
    ladder.stageSeconds = positive(status->allowedS);
  }
  return ladder;
}

}  // namespace quelvo
