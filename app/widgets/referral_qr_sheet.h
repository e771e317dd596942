#pragma once
// The sheet that shows the referral link as a QR code with the referral code under it.
#include <string>

#include "foundation/task.h"
#include "widgets/basic.h"

namespace quelvo {

// The sheet's content: grabber, the 210 square code on white, the spaced code, the hint.
Widget ReferralQrSheet(std::string link, std::string code);
// Opens it over context; ends when it closes.
Task<void> showReferralQrSheet(BuildContext& context, std::string link, std::string code);

}  // namespace quelvo
