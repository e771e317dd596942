#pragma once
// The order of the trial's check chips, the same on its card and in the engine's view.
#include <vector>

#include "features/nopay/checks/nopay_check_run.h"

namespace quelvo {

// Local direct last and only with ruDirect.
std::vector<NopayCheckCategory> nopayChipOrder(bool ruDirect);

}  // namespace quelvo
