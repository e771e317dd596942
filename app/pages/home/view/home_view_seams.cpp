#include "pages/home/view/home_view_seams.h"

#include <memory>

#include "pages/business/business_notices.h"
#include "pages/settings/server_settings_page.h"
#include "widgets/basic.h"

namespace quelvo {

namespace {
Widget nothing() { return Widget(); }
// The company invitation strip and the replies to the user's company requests.
Widget companyNotices() {
  return Column({MakeBusinessInvitationStrip(false), MakeBusinessReplyNotices()});
}

std::unique_ptr<HomeViewSeams>& slot() {
  static std::unique_ptr<HomeViewSeams> s;
  return s;
}
}  // namespace

HomeViewSeams::HomeViewSeams()
    : trialWelcome("TrialWelcomeBanner", nothing),
      companyStrip("BusinessInvitationStrip", companyNotices),
      updateBanner("UpdateAvailableBanner", nothing),
      inviteBanner("InviteOfferBanner", nothing),
      homeCard("HomeCard", nothing),
      announcementBell("AnnouncementBell", nothing),
      giftButton("GiftHomeButton", nothing),
      referralButton("ReferralButton", nothing),
      assistantTrigger("OskelTrigger", nothing),
      serverSettingsPage("ServerSettingsPage", MakeServerSettingsPage) {}

void HomeViewSeams::resetForTest() { slot() = std::make_unique<HomeViewSeams>(); }

HomeViewSeams& homeViewSeams() {
  auto& s = slot();
  if (!s) s = std::make_unique<HomeViewSeams>();
  return *s;
}

}  // namespace quelvo
