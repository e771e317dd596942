#pragma once
// The collapsible card that explains the referral programme from the user's summary: how counting
// works, the levels in ascending order with the current one marked, the rates and the payouts.
#include <string>
#include <vector>

#include "models/referral.h"
#include "widgets/basic.h"

namespace quelvo {

struct ReferralGuideLine {
  enum class Look { body, level, current };
  std::string text;
  Look look = Look::body;
};

// The expanded card's lines, in order.
std::vector<ReferralGuideLine> referralGuideLines(const ReferralSummary& summary);

// Starts collapsed; the header toggles it.
Widget ReferralProgramGuide(const ReferralSummary& summary, Key key = {});

}  // namespace quelvo
