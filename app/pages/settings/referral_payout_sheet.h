#pragma once
// The referral page's payout sheet: the amount (the balance proposed), the method ("card",
// "crypto", "paypal") and its destination, filed with the backend.
#include "foundation/task.h"
#include "models/referral.h"
#include "widgets/element.h"

namespace quelvo::referral_page {

inline constexpr const char* kReferralPayoutMethods[] = {"card", "crypto", "paypal"};

// True when a payout request was accepted; false when the sheet was dismissed.
Task<bool> showReferralPayoutSheet(BuildContext& context, ReferralSummary summary);

}  // namespace quelvo::referral_page
