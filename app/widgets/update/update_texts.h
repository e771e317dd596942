#pragma once
// Texts the update views share: failure titles and texts, sizes in MB and version labels.
#include <cstdint>
#include <optional>
#include <string>

#include "services/update/update_state.h"

namespace quelvo {

// By the failed step: check, install, or download for anything else.
std::string updateFailureTitle(const UpdateState& state);
// By the failure's kind (network when there is none).
std::string updateFailureText(const std::optional<UpdateFailure>& failure);
// "update_mb" with one decimal below 100 MB and none from 100 on.
std::string updateMb(int64_t bytes);
// "1.4.0+120" shows as "1.4.0 (120)"; other texts unchanged.
std::string updateVersionLabel(const std::string& version);
// The offer's label for the running version, or "" without an offer.
std::string updateOfferLabel(const UpdateState& state, const std::string& runningVersion);
// Whole percent of the progress, 0 while unknown; never rounds up to 100.
int updatePercent(const UpdateState& state);

}  // namespace quelvo
