#pragma once
// The domain label of a recovery proof. The backend hashes the same label, so it changes only
// together with the backend's; the fake backend and the simulator include this header.
#include <string_view>

namespace quelvo {

inline constexpr std::string_view kSpeedRecoveryProofLabel = "quelvo-speed-recovery-id-v1:sha2";
static_assert(kSpeedRecoveryProofLabel.size() == 32);

}  // namespace quelvo
