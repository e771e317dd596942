#include "composition/neighbours.h"

#include "composition/free_vpn_wiring.h"
#include "composition/home_business_wiring.h"
#include "composition/notifications_wiring.h"
#include "composition/oskel_wiring.h"
#include "composition/purchase_entry_wiring.h"
#include "composition/service_operations_wiring.h"
#include "composition/split_exit_wiring.h"
#include "composition/trial_welcome_wiring.h"
#include "features/autofix/autofix_trigger.h"
#include "features/business/business_links.h"
#include "features/business/business_state.h"
#include "features/business/corporate_activity_notice_dialog.h"
#include "features/gift/gift_access.h"
#include "features/gift/gift_links.h"
#include "features/nopay/home/nopay_end_tap.h"
#include "features/nopay/nopay_install.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "features/nopay/screens/nopay_signin_sheet.h"
#include "features/nopay/settings/nopay_server_settings_page.h"
#include "features/oskel/oskel_controller.h"
#include "foundation/test_mode.h"
#include "pages/business/business_page.h"
#include "pages/free_vpn_page/free_vpn_page_wiring.h"
#include "pages/gifts/gift_wiring.h"
#include "pages/home/home_hook_slots.h"
#include "pages/home/home_page.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/autofix_home_card.h"
#include "pages/home/view/home_notice_slots.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/split_exit_home_slot.h"
#include "pages/pair_entry/pair_entry_wiring.h"
#include "pages/recurring_subscription_page/recurring_subscription_page.h"
#include "pages/service_history_page/service_history_page.h"
#include "pages/settings/blocked_sites_page.h"
#include "pages/settings/protocol_ports/protocol_ports_entry.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/split_tunneling_page.h"
#include "pages/settings_page.h"
#include "pages/sharing/sharing_wiring.h"
#include "pages/split/location_split_install.h"
#include "services/checkout/checkout_install.h"
#include "services/connection_check/connection_probes.h"
#include "services/device_links.h"
#include "services/diagnostics/tunnel_quality_monitor.h"
#include "services/external_server_links.h"
#include "services/happ_connect_policy.h"
#include "services/links/pending_links.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/api_startup_seams.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/service_api.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_purchase_recovery.h"
#include "services/my_purch/store_review.h"
#include "services/my_vpn/events/connection_events_startup_seams.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/protocols/russia_protocol_policy.h"
#include "services/my_vpn/vpn_startup_seams.h"
#include "services/notifications/push_target.h"
#include "services/notifications/vpn_open_action.h"
#include "services/prefs/prefs_startup_seams.h"
#include "services/quality/app_start_timing.h"
#include "services/quality/dns_failure_reporter.h"
#include "services/quality/speed_test_scheduler.h"
#include "services/service_renewal_action.h"
#include "services/share_links.h"
#include "services/speed_recovery_journal/speed_lease_api.h"
#include "services/startup/client_identity.h"
#include "services/startup/startup_seams.h"
#include "services/startup/translations_startup_seams.h"
#include "services/telemetry/telemetry_startup_seams.h"
#include "services/tray/tray_startup_seams.h"
#include "services/update/updater_startup_seams.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"
#include "widgets/announcements/push_open.h"
#include "widgets/home/status/vpn_permission_actions.h"
#include "widgets/home/status/vpn_status_design.h"
#include "widgets/split/shared_split_notice.h"

namespace quelvo {

void installNeighbours() {
  installPrefsStartupSeams();
  installApiStartupSeams();
  installTelemetryStartupSeams();  // behind the API's hooks
  SpeedLeaseApi::installStartupSeams();
  SpeedTestScheduler::installSeams();
  DnsFailureReporter::install();
  VpnDiagnostics::install();
  AutofixTrigger::install();
  installTranslationsStartupSeams();
  ClientIdentity::installStartupSeams();
  installVpnStartupSeams();
  installConnectionEventsStartupSeams();
  KestrixTunnelQualityMonitor::install();  // the premium session's quality monitor
  installUpdaterStartupSeams();
  installTrayStartupSeams();
  installPendingLinkStartupSeams();
  installShareLinks();  // the link dispatcher; the gift links fill their entry next
  installGiftLinks();
  installGiftNeighbours();
  installSharingNeighbours();
  installPairEntryNeighbours();
  installDeviceLinkStartupSeams();
  ExternalServerLinks::installStartupSeams();
  BusinessLinks::installStartupSeams();
  installBusinessPageSeams();
  installCorporateNoticeDialog();
  HappConnectPolicy::install();
  RussiaProtocolPolicy::install();  // the account's network country, for the protocol warning
  // The first services list is the start timing's home-ready moment.
  ActiveServicesApi::servicesHooks().markHomeReady = &AppStartTiming::markHomeReady;
  // Every finished request tells the start timing when the API first answered.
  ClientDiagnostics::observers().observeApi = &AppStartTiming::observeApi;
  installCheckout();  // the Happ upgrade's payment window and order page
  installPurchaseEntryNeighbours();
  ServiceRenewalAction::install();
  VpnOpenAction::install();
  PushOpen::install();
  PushOpenFlow::install();
  VpnOpenAction::hookSource() = [] {
    const auto& slot = HomeHookSlots::instance().pushSelectOwnedVpnHook;
    return VpnOpenHook{.fn = slot.fn, .owner = slot.owner};
  };
  installRecurringSubscriptionNeighbours();
  installServiceHistoryNeighbours();
  VpnStatusDesignFlag::install();
  installProtocolPortsSeams();
  installSplitExitNeighbours();
  installFreeVpnNeighbours();
  installNopayNeighbours();
  NopayTrialHomeHooks::install();  // the trial's side of home, one of its screens
  installNopayEndNeighbours();     // after the telemetry module: its observer stays
  installNopayLocationPages();     // the trial's best-location page behind change-location's seam
  installNopayKeepScreens();       // the keep flow's sheets, accounts pages and purchase page
  MyPurch::install();
  // Other screens open the assistant with a draft.
  installOskelController();
  installOskelWiring();
  installTrialWelcomeWiring();
  // A connect from off learns within about 6 s that the device has no internet.
  homeSeams().definitelyOffline.install(&ConnectionCheck::definitelyOffline);
  homeSeams().offerStoreRestore.install(
      [] { spawn(StoreRestoreOffer::maybeOffer(), "store restore offer"); });
  StoreReview::install();
  homeSeams().setStoreReviewMoment.install([](const void* owner, std::function<bool()> answer) {
    StoreReview::instance().setMoment(owner, std::move(answer));
  });
  homeSeams().clearStoreReviewMoment.install(
      [](const void* owner) { StoreReview::instance().clearMoment(owner); });
  // The hub's gift entry asks whether gifts can be bought here; test mode asks nothing.
  if (!isTestMode()) SettingsPage::hooks().giftPurchaseCheck = GiftPurchaseAccess::allowed;
  // The cards of home's card slot, which shows the first that applies.
  installSplitExitHomeCard();
  installHomeNoticeSlots();
  installAutofixHomeCard();
  // A busy service's card and its row notices.
  installServiceOperations();
  installLocationSplitNeighbours();
  // Home draws the backend's protocol catalogue (which protocols exist, which lack IPv6).
  startupSeams().homePage.install(
      [] { return MakeHomePage({.protocolCatalogLoader = ServiceApi::getProtocolCatalog}); });
  installBlockedSiteNeighbours();
  installNotifications();
  // The relay rules page names no owner in its shared-VPN notice.
  splitTunnelingSeams().sharedSplitNotice.install([] { return SharedSplitNotice(); });
  homeSeams().listenCorporateKeyRevoked.install([](HomeListener listener) {
    return KestrixVPNProtocol::corporateKeyRevoked().addListener(std::move(listener));
  });
  // Under a refused VPN permission: allow again, or the system's permission settings.
  homeViewSeams().vpnPermissionActions.install([](std::function<void()> retry) {
    return VpnPermissionActions({.onRetry = std::move(retry)});
  });
  installHomeBusinessNeighbours();
  // The settings hub redraws its company accounts entry when the company state changes.
  static auto* businessForward = new Subscription(BusinessState::instance().addListener(
      [] { settingsSeams().businessChanged.notifyListeners(); }));
  (void)businessForward;
}

}  // namespace quelvo
