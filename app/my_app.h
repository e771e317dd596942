#pragma once
// The root view, shown by the start gate once the start is over: the application frame
// (navigator, theme, the app-wide wrappers), the openers of links left pending, the reactions to
// the application's life cycle, the 840 s token refresh timer, and the tray after the first frame.
#include <chrono>

#include "widgets/element.h"

namespace quelvo {

inline constexpr auto kTokenRefreshPeriod = std::chrono::seconds(840);
inline constexpr double kBlockedSiteNoticeDelaySeconds = 3;

// Route names of the pending-link pages.
inline constexpr const char* kGiftRedeemRoute = "Gift Redeem Page";
inline constexpr const char* kBusinessInvitationRoute = "Business invitation";
inline constexpr const char* kDeviceLinkRoute = "Device Link Page";
inline constexpr const char* kExternalServerImportRoute = "External Server Import Page";
inline constexpr const char* kAcceptShareRoute = "Accept Share Page";
inline constexpr const char* kFreeVpnRoute = "FREE VPN";
inline constexpr const char* kFreeTabEntry = "free_tab_without_trial";

class MyApp : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
Widget MakeMyApp();

}  // namespace quelvo
