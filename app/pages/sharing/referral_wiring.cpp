// The referral programme's answers to its neighbours: the attach after sign-in and the reset at
// sign-out for home, the invite banner and its server switch, and the invite sheet after payment.
#include "pages/change_location/change_location_page.h"
#include "pages/home/home_free_offers.h"
#include "pages/home/home_listeners.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/sharing/sharing_wiring.h"
#include "services/invite_after_payment.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"
#include "services/referral_links.h"
#include "utils/page_registry.h"
#include "widgets/invite_friend_sheet.h"
#include "widgets/referral/invite_offer_banner.h"

namespace quelvo {

void installReferralNeighbours() {
  homeFreeOffersSeams().attachReferralIfPending.install(
      [] { spawn(ReferralLinks::instance().attachIfPending(), "referral attach"); });
  homeListenerSeams().resetReferralLinks.install(
      [] { spawn(ReferralLinks::instance().reset(), "referral reset"); });
  AccountInfoApi::switchHooks().inviteBannerEnabled = [](bool on, int64_t revision) {
    if (revision == MyAPI::accountRevision().value())
      InviteOfferBanner::serverEnabled().setValue(on);
  };
  homeViewSeams().inviteBanner.install([]() -> Widget {
    // The banner's order starts a new service, as the empty account's own button does.
    return make<InviteOfferBanner>([](BuildContext& context) {
      spawn(pages().open(context, kChangeLocationPageRoute, ChangeLocationArgs{}), "invite order");
    });
  });
  inviteSheetSeams().available.install([] { return true; });
  inviteSheetSeams().show.install([](NavigatorState* navigator, InviteOffer offer,
                                     std::shared_ptr<InviteSheetSession> session) {
    return showInviteFriendSheet(navigator, std::move(offer), std::move(session));
  });
}

}  // namespace quelvo
