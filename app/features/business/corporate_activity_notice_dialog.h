#pragma once
// The company activity notice as a modal dialog on the root navigator: a tap outside does not
// close it, any close but the accept button answers false.
#include <functional>

#include "features/business/corporate_activity_notice.h"
#include "widgets/element.h"

namespace quelvo {

inline const char* const kCorporateNoticeAcceptKey = "corporate-notice-accept";
inline const char* const kCorporateNoticeRefuseKey = "corporate-notice-refuse";

// The card (exposed for screenshots).
Widget CorporateNoticeCard(CorporateNoticeContent content, std::function<void(bool)> answer);

// Shows the window when it waits hidden in the tray, then the dialog; false without a root
// navigator. Waits for the user without limit.
Task<bool> showCorporateNotice(CorporateNoticeContent content);

// Makes the dialog the notice's default presenter.
void installCorporateNoticeDialog();

}  // namespace quelvo
