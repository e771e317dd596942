#pragma once
// Route names that pages and the application root share: the pages that pending links open, and
// the free tariff's page and the inbox.

#include <string>

namespace quelvo {

inline constexpr const char* kGiftRedeemRoute = "Gift Redeem Page";
inline constexpr const char* kBusinessInvitationRoute = "Business invitation";
inline constexpr const char* kDeviceLinkRoute = "Device Link Page";
inline constexpr const char* kExternalServerImportRoute = "External Server Import Page";
inline constexpr const char* kAcceptShareRoute = "Accept Share Page";
// What the pages of the business invitation, the device link and the server import open with:
// the link's token, code or payload.
struct LinkPageArgs {
  std::string value;
};
inline constexpr const char* kFreeVpnRoute = "FREE VPN";
// The free page's arguments: where it was opened from.
struct FreeVpnPageArgs {
  std::string placement;
};
// The inbox: home's bell and the tray's inbox item open it.
inline constexpr const char* kAnnouncementsPageRoute = "Announcements Page";

}  // namespace quelvo
