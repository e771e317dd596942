// After the composition root's installs, the seams whose default still runs are only those named
// here, each with why it has no neighbour to install.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "features/nopay/checkout/nopay_keep_flow.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "features/oskel/oskel_seams.h"
#include "pages/change_location/change_location_page.h"
#include "pages/connection_check_page.h"
#include "pages/free_vpn_page/free_vpn_page.h"
#include "pages/home/add_server_flow.h"
#include "pages/home/autofix_seams.h"
#include "pages/home/home_free_offers.h"
#include "pages/home/home_hooks.h"
#include "pages/home/home_listeners.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/purchase/subscription_page.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "pages/service_renewal_page/service_renewal_page.h"
#include "pages/settings/server_operation_seams.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/settings/server_settings_seams.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/split_tunneling_page.h"
#include "pages/settings/vpn_settings_seams.h"
#include "pages/split/location_split_engine.h"
#include "pages/split/location_split_seams.h"
#include "services/assistant_draft.h"
#include "services/checkout_action.h"
#include "services/happ_connect_policy.h"
#include "services/invite_after_payment.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/split/split_tunnel_connect.h"
#include "services/my_vpn/vpn_neighbours.h"
#include "services/notifications/notification_seams.h"
#include "services/purchase_entry_router.h"
#include "services/share_links.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "services/startup/startup_seams.h"
#include "startup_fixture.h"
#include "utils/seam.h"
#include "widgets/settings/paired_entry_city_picker.h"
#include "widgets/suspended_services/suspended_renewal.h"
#include "widgets/suspended_services/suspended_seams.h"

namespace quelvo::startup_test {
namespace {

// Makes every seam table, so that a table nobody installs into still counts.
void touchEverySeamTable() {
  (void)nopayKeepSeams();
  (void)nopayHomeSeams();
  (void)oskelSeams();
  (void)changeLocationSeams();
  (void)connectionCheckPageSeams();
  (void)freeVpnPageSeams();
  (void)freeNotificationSeams();
  (void)addServerSeams();
  (void)autofixSeams();
  (void)homeFreeOffersSeams();
  (void)homeHooksSeams();
  (void)homeListenerSeams();
  (void)homeSeams();
  (void)homeViewSeams();
  (void)subscriptionPageSeams();
  (void)recurringSubscriptionSeams();
  (void)serviceRenewalPageSeams();
  (void)serverOperationSeams();
  (void)serverSettingsPanelSeams();
  (void)serverSettingsSeams();
  (void)settingsSeams();
  (void)splitTunnelingSeams();
  (void)vpnSettingsSeams();
  (void)locationSplitEngine();
  (void)locationSplitSeams();
  (void)assistantDraftSeams();
  (void)checkoutActionSeams();
  (void)inviteSheetSeams();
  (void)myVpnConnectNeighbours();
  (void)splitTunnelNeighbours();
  (void)vpnNeighbours();
  (void)notificationSeams();
  (void)purchaseEntrySeams();
  (void)linkHandlers();
  (void)blockedNoticeSeams();
  (void)startupSeams();
  (void)pairedEntryCitySeams();
  (void)suspendedRenewalSeams();
  (void)homeNoticeSeams();
  (void)HappConnectPolicy::checkoutSeams();
}

// Defaults found in place when this table was made and not yet gone through one by one: most call
// their module directly. Going through one either installs it, removes it or gives its reason.
constexpr const char* kReview = "not yet reviewed";

// name -> why its default is what the program runs.
const std::map<std::string, std::string> kDefaultsInPlace = {
    {"AccountApi::getActiveServices", kReview},
    {"ActiveServicesCache::invalidateAfterReinstallOrChangeLocation", kReview},
    {"ActiveServicesCacheService.lastKnownForCurrentAccount", kReview},
    {"ActiveServicesCacheService.requestRefresh", kReview},
    {"ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation", kReview},
    {"AppActionEvents::send", kReview},
    {"AppLifecycle::setExitHandler", kReview},
    {"AutofixBypassProxy::start", kReview},
    {"AutofixBypassProxy::stop", kReview},
    {"AutofixController", kReview},
    {"AutofixController::collectDevice", kReview},
    {"AutofixEvents::send", kReview},
    {"AutofixNetwork::measure", kReview},
    {"AutofixNetwork::trafficProbe", kReview},
    {"AutofixPage", kReview},
    {"AutofixTrigger::localReason", kReview},
    {"AutofixTrigger::markOffline", kReview},
    {"AutofixTrigger::recordDisconnected", kReview},
    {"AutofixTrigger::recordGaveUp", kReview},
    {"AutofixTrigger::recordStuck", kReview},
    {"AutofixTrigger::recordTraffic", kReview},
    {"AutofixTrigger::resolved", kReview},
    {"AutofixTrigger::revision", kReview},
    {"BusinessInvitationStrip", kReview},
    {"BusinessLinks::consider", kReview},
    {"BusinessLinks::tokenFromUri", kReview},
    {"BusinessState::entryVisible", kReview},
    {"ChangeLocationPage", "its default opens the location catalogue through the page registry"},
    {"FreeVpnPage", "its default builds the free page from the page registry"},
    {"ConnectionCheck::liveProbes", kReview},
    {"ConnectionEvents::connectStuck", kReview},
    {"ConnectionEvents::disconnected", kReview},
    {"ConnectionEvents::protocolSwitched", kReview},
    {"ConnectionEvents::tunnelNoTraffic", kReview},
    {"ConnectionEvents::tunnelReconnecting", kReview},
    {"ConnectionEvents::tunnelRestored", kReview},
    {"ConnectionEvents::tunnelSparedOffline", kReview},
    {"DeviceLinks::consider", kReview},
    {"ExternalServerLinks::consider", kReview},
    {"ExternalServerLinks::payloadFromText", kReview},
    {"FreeActivationEntry", kReview},
    {"FreeHomeFacts", kReview},
    {"FreeVpnLinks::consider", kReview},
    {"GiftAccountEntry", kReview},
    {"HappConnectPolicy::applyAccountInfo", kReview},
    {"KestrixCanary::diagnosticMode", kReview},
    {"KestrixCanary::setBatterySaver", "no battery saver on this desktop"},
    {"KestrixCanary::setDiagnosticMode", kReview},
    {"KestrixNetworkFingerprint::read", kReview},
    {"KestrixProfileCache.invalidateAll", kReview},
    {"KestrixProfileCache::invalidate", kReview},
    {"KestrixVPNProtocol.requireSavedRouting", kReview},
    {"KestrixVPNProtocol::clearDiagnostics", kReview},
    {"KestrixVPNProtocol::diagnostics", kReview},
    {"LetterClickLinks::consider", kReview},
    {"LoginPage", "its default opens the sign-in page through the page registry"},
    {"MyAPI.getActiveServices", kReview},
    {"MyAPI::changeServiceEntryCity", kReview},
    {"MyAPI::changeServiceIp", kReview},
    {"MyAPI::getIpFamily", kReview},
    {"MyAPI::getRestartStatus", kReview},
    {"MyAPI::getServiceEntryCities", kReview},
    {"MyAPI::getServiceShareLoad", kReview},
    {"MyAPI::redeployService", kReview},
    {"MyAPI::restartService", kReview},
    {"MyAPI::setSplitIntent", kReview},
    {"MyVPN.activeServiceId", kReview},
    {"MyVPN.beginOwnedConfigurationApply", kReview},
    {"MyVPN.connectService", kReview},
    {"MyVPN.connectSplitTunnel", kReview},
    {"MyVPN.disconnect", kReview},
    {"MyVPN.intentRevision", kReview},
    {"MyVPN.reconnectIfActive", kReview},
    {"MyVPN.selectedProtocol", kReview},
    {"MyVPN.selectedProtocol=", kReview},
    {"MyVPN.status", "the default reads the tunnel controller itself"},
    {"MyVPN::connectForOnDemand", kReview},
    {"MyVPN::disconnect", kReview},
    {"MyVPN::reconnectIfActive", kReview},
    {"MyVPN::status", "the default reads the tunnel controller itself"},
    {"NetworkWakeWatch::addListener", kReview},
    {"NopayAppEvent", kReview},
    {"NopayHomeHooks", kReview},
    {"NopayHomeHooks::card", kReview},
    {"PastDueFlow::maybeShow", kReview},
    {"PromoLinks::consider", kReview},
    {"PurchaseLinks::consider", kReview},
    {"ReferralLinks::consider", kReview},
    {"ServerConfigTimer::retainOnlyProvisioning", kReview},
    {"ServerConfigTimer::saveConfigStartTime", kReview},
    {"ServiceConfigurationCache.clear", kReview},
    {"ServicePlaceCatalog::warm", kReview},
    {"ServiceRenewalAction::openPage", kReview},
    {"SettingsSeams::batterySaverRowShown", "no battery saver on this desktop"},
    {"SubscriptionPage", "its default opens the purchase page by its route"},
    {"TrialOfferAnalytics::record", kReview},
    {"TunnelNetworkCheck::begin", kReview},
    {"TunnelNetworkCheck::finish", kReview},
    {"TvProtocolPage", kReview},
    {"VpnAutoResume::random", kReview},
    {"_autofixWindow", kReview},
    {"_homeAutofixReason", kReview},
    {"_openAutofix", kReview},
    {"_openSplitRoutes", kReview},
    {"_showFreeProblem", kReview},
    {"_showSplitNeedsKestrixNotice", kReview},
    {"autofixConnectionTarget", kReview},
    {"changeIpServiceId", kReview},
    {"requestAskingRuClosed", kReview},
    {"showKestrixDiagnosticsSheet", kReview},
    {"showSharedCapacitySheet", kReview},
    {"showVpnPermissionDialog", kReview},
    {"splitExitPlaceName", kReview},
};

class SeamDefaultsTest : public StartupFixture {};

TEST_F(SeamDefaultsTest, OnlyTheNamedDefaultsRemainAfterTheInstalls) {
  touchEverySeamTable();
  const std::vector<std::string> inPlace = seam_table::defaultsInPlace();
  std::string unnamed;
  for (const auto& name : inPlace)
    if (!kDefaultsInPlace.contains(name)) unnamed += "\n  " + name;
  std::string installedNow;
  for (const auto& [name, reason] : kDefaultsInPlace)
    if (std::find(inPlace.begin(), inPlace.end(), name) == inPlace.end())
      installedNow += "\n  " + name;
  EXPECT_TRUE(unnamed.empty()) << "defaults nobody installs, not named here:" << unnamed;
  EXPECT_TRUE(installedNow.empty()) << "named here but installed now:" << installedNow;
}

}  // namespace
}  // namespace quelvo::startup_test
