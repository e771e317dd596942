/*
 * Connects sharing to the rest of the app without the neighbours depending on it: one function
 * registers page builders by route, the other puts callbacks into the seams that the home screen
 * and the server settings call. A registered builder gets the arguments passed on opening and
 * returns the page. The callbacks keep no data of their own; they read IncomingSpeedLimits or the
 * service they are given at the moment they run.
 */
#include "pages/sharing/sharing_wiring.h"

#include "pages/accept_share_page.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/settings/referral_page.h"
#include "pages/settings/server_operation_seams.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/settings/server_settings_seams.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/share_speed_limit_page.h"
#include "pages/settings/share_vpn_page.h"
#include "pages/settings/sharing_page.h"
#include "services/incoming_speed_limits.h"
#include "services/my_api/share_request.h"
#include "utils/page_registry.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/referral_button.h"
#include "widgets/share_load/share_load_card.h"
#include "widgets/speed_limit/speed_limit_texts.h"

namespace quelvo {

void installSharingPages(PageRegistry& pages) {
  pages.add<AcceptSharePageArgs>(kAcceptShareRoute, [](const AcceptSharePageArgs& args) {
    return MakeAcceptSharePage(args.token);
  });
  // The same page from a server's settings and, without a service, from the sharing page.
  for (const char* route : {kShareVpnPageRoute, kShareSubscriptionPageRoute})
    pages.add<ShareVpnPageArgs>(
        route, [](const ShareVpnPageArgs& args) { return MakeShareVpnPage(args.service); });
  // The hub's row: the outgoing tab without a service (openSharingPage brings other openings).
  pages.add<SharingPageArgs>(kSharingPageRoute,
                             [](const SharingPageArgs& args) { return MakeSharingPage(args); });
  pages.add(kReferralPageRoute, [] { return MakeReferralPage(); });
  pages.add<ShareSpeedLimitPageArgs>(
      kShareSpeedLimitPageRoute,
      [](const ShareSpeedLimitPageArgs& args) { return MakeShareSpeedLimitPage(args); });
}

// A second call would reassign the home callbacks, but the static below is initialised once per
// process, so the listener that forwards new limits is registered once.
void installSharingNeighbours() {
  auto& home = sharedSpeedLimitSeams();
  home.refresh = [] { spawn(IncomingSpeedLimits::refresh(), "incoming speed limits"); };
  // The home line wants ready text, so the limit is formatted here; nullopt means there is no
  // limit to show for this share and service.
  home.of = [](int64_t shareId, const std::string& serviceId) -> std::optional<std::string> {
    auto limit = IncomingSpeedLimits::of(shareId, serviceId);
    if (!limit) return std::nullopt;
    return speedLimitValueText(*limit);
  };
  // Process-wide both; the home line redraws whenever a load publishes new limits.
  static auto* forward = new Subscription(IncomingSpeedLimits::limits().addListener(
      [] { sharedSpeedLimitSeams().changed.notifyListeners(); }));
  (void)forward;

  // Unlike the home seam, this one hands over the limit itself and leaves the formatting to the
  // panel.
  serverSettingsPanelSeams().incomingSpeedLimit.install([](int64_t shareId, std::string serviceId) {
    return IncomingSpeedLimits::of(shareId, serviceId);
  });
  serverSettingsSeams().refreshIncomingSpeedLimits.install(
      [] { spawn(IncomingSpeedLimits::refresh(), "incoming speed limits"); });
  serverSettingsPanelSeams().shareLoadCard.install([](ShareLoad load, std::function<void()> onBuy) {
    return ShareLoadCard({.key = Key("server-settings-share-load"),
                          .load = std::move(load),
                          .onBuy = std::move(onBuy),
                          .showChart = true});
  });
  homeViewSeams().shareLoadStrip.install(
      [](ActiveServicePtr service, std::function<void()> onTap) -> Widget {
        // The service pointer is tested before its shareLoad, which is dereferenced below. An
        // empty Widget stands for no strip.
        if (!service || !service->shareLoad) return Widget();
        return ShareLoadStrip(*service->shareLoad, std::move(onTap), Key("home-share-load-strip"));
      });
  // Shown only once the referral page is there to open.
  homeViewSeams().referralButton.install([]() -> Widget {
    // Asked on each build rather than at installation, so the two install functions may run in
    // either order.
    if (!pages().has(kReferralPageRoute)) return Widget();
    return ReferralButton([](BuildContext& context) {
      spawn(pages().open(context, kReferralPageRoute), "referral");
    });
  });
  installReferralNeighbours();
  serverOperationSeams().leaveShare.install(
      [](int64_t shareId) { return ShareApi::leaveShare(shareId); });
}

}  // namespace quelvo
