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
#include "services/my_api/active_services_api.h"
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

// The reasons most defaults stay: the seam reaches its module itself, as the program needs, and is
// there for tests to stand in for the module.
constexpr const char* kDirect = "calls its module directly; the seam only lets tests swap it";
// Shared by the link handlers' consider calls and by the two readers that take a token or a
// payload out of a link. The call log is read by seam name, so a handler's key in the table below
// has to be the very name its seam records under. Neighbouring literals join into one string,
// which is why a piece that continues ends in a space.
constexpr const char* kLink =
    "calls its link module directly; the dispatch's order is read from the call log by name and "
    "tests swap single handlers";
// Kept apart from kDirect because here the position of the call matters as well as its target:
// renaming such a seam also changes the name under which the start-up's order is looked up.
constexpr const char* kStartOrder =
    "calls its module directly; the start-up's order is read from the call log by name";
// The names that carry this reason are spelled with a dot, while their direct counterparts use two
// colons. Lookup is by exact text, so "MyVPN.disconnect" and "MyVPN::disconnect" are two seams
// with two entries, and correcting the spelling of one would make both loops of the test below
// report it.
constexpr const char* kEnginePort =
    "one call of the location split's port to the tunnel engine, which calls it directly; the "
    "split tests fake the port call by call";
// Unlike the other reasons, this one holds only until a home page opens. The test below opens
// none, so these defaults are still in place when the list is taken; opening home before that
// point would move them to the installed side and fail the second expectation.
constexpr const char* kHomeInstalls = "home's fixer installs it when a home page opens";

// name -> why its default is what the program runs.
const std::map<std::string, std::string> kDefaultsInPlace = {
    {"ActiveServicesApi::getActiveServices", kDirect},
    {"ActiveServicesCache::invalidateAfterReinstallOrChangeLocation", kDirect},
    {"ActiveServicesCacheService.lastKnownForCurrentAccount", kEnginePort},
    {"ActiveServicesCacheService.requestRefresh", kEnginePort},
    {"ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation", kDirect},
    {"AppActionEvents::send", kDirect},
    {"AppLifecycle::setExitHandler", kStartOrder},
    {"AutofixController", kDirect},
    {"AutofixController::collectDevice", kDirect},
    {"AutofixEvents::send", kDirect},
    {"AutofixNetwork::measure", kDirect},
    {"AutofixNetwork::trafficProbe", kDirect},
    {"AutofixPage", "its default opens the fixer page through the page registry"},
    {"AutofixTrigger::recordStuck", kDirect},
    {"AutofixTrigger::recordTraffic", kDirect},
    {"AutofixTrigger::resolved", kDirect},
    {"AutofixTrigger::revision", kDirect},
    {"BusinessInvitationStrip",
     "its default builds the company strip and replies; the notices test builds home's strip "
     "through it"},
    {"BusinessLinks::consider", kLink},
    {"BusinessLinks::tokenFromUri", kLink},
    {"BusinessState::entryVisible", kDirect},
    {"ChangeLocationPage", "its default opens the location catalogue through the page registry"},
    {"ConnectionCheck::liveProbes", kDirect},
    {"ConnectionEvents::connectStuck", kDirect},
    {"ConnectionEvents::disconnected", kDirect},
    {"ConnectionEvents::protocolSwitched", kDirect},
    {"ConnectionEvents::tunnelNoTraffic", kDirect},
    {"ConnectionEvents::tunnelRestored", kDirect},
    {"ConnectionEvents::tunnelSparedOffline", kDirect},
    {"DeviceLinks::consider", kLink},
    {"ExternalServerLinks::consider", kLink},
    {"ExternalServerLinks::payloadFromText", kLink},
    {"FreeHomeFacts", kDirect},
    {"FreeVpnLinks::consider", kLink},
    {"FreeVpnPage",
     "the server settings' default asks the start-up's table, which the free page installs"},
    {"HappConnectPolicy::applyAccountInfo",
     "calls the policy directly; the Happ test drives the hub's hand-over through it"},
    {"KestrixCanary::diagnosticMode", kDirect},
    {"KestrixCanary::setBatterySaver", "no battery saver on this desktop"},
    {"KestrixCanary::setDiagnosticMode", kDirect},
    {"KestrixNetworkFingerprint::read", kDirect},
    {"KestrixProfileCache.invalidateAll", kEnginePort},
    {"KestrixProfileCache::invalidate", kDirect},
    {"KestrixVPNProtocol.requireSavedRouting", kEnginePort},
    {"KestrixVPNProtocol::clearDiagnostics", kDirect},
    {"KestrixVPNProtocol::diagnostics", kDirect},
    {"LetterClickLinks::consider", kLink},
    {"LoginPage", "its defaults open the sign-in page through the page registry"},
    {"MyAPI.getActiveServices", kEnginePort},
    {"MyAPI::changeServiceEntryCity", kDirect},
    {"MyAPI::changeServiceIp", kDirect},
    {"MyAPI::getIpFamily", kDirect},
    {"MyAPI::getRestartStatus", kDirect},
    {"MyAPI::getServiceEntryCities", kDirect},
    {"MyAPI::getServiceShareLoad", kDirect},
    {"MyAPI::redeployService", kDirect},
    {"MyAPI::restartService", kDirect},
    {"MyAPI::setSplitIntent", kDirect},
    {"MyVPN.activeServiceId", kEnginePort},
    {"MyVPN.beginOwnedConfigurationApply", kEnginePort},
    {"MyVPN.connectService", kEnginePort},
    {"MyVPN.connectSplitTunnel", kDirect},
    {"MyVPN.disconnect", kEnginePort},
    {"MyVPN.intentRevision", kEnginePort},
    {"MyVPN.reconnectIfActive", kEnginePort},
    {"MyVPN.selectedProtocol", kEnginePort},
    {"MyVPN.selectedProtocol=", kEnginePort},
    {"MyVPN.status", "the default reads the tunnel controller itself"},
    {"MyVPN::connectForOnDemand", kDirect},
    {"MyVPN::disconnect", kDirect},
    {"MyVPN::reconnectIfActive", kDirect},
    {"MyVPN::status", "the default reads the tunnel controller itself"},
    {"NetworkWakeWatch::addListener", kDirect},
    {"NetworkWakeWatch::events", kDirect},
    {"NopayAppEvent", kDirect},
    {"NopayHomeHooks",
     "makes the trial's hooks through the maker the trial installs; tests swap the hooks"},
    {"PromoLinks::consider", kLink},
    {"PurchaseLinks::consider", kLink},
    {"ReferralLinks::consider", kLink},
    {"ServerConfigTimer::saveConfigStartTime", kDirect},
    {"ServiceConfigurationCache.clear", kEnginePort},
    {"ServiceRenewalAction::openPage",
     "its default opens the renewal page through its action; tests swap it"},
    {"SettingsSeams::batterySaverRowShown", "no battery saver on this desktop"},
    {"SubscriptionPage", "its default opens the purchase page through the page registry"},
    {"TrialOfferAnalytics::record", kDirect},
    {"TunnelNetworkCheck::begin", kDirect},
    {"TunnelNetworkCheck::finish", kDirect},
    {"TvProtocolPage", "its default opens the TV protocol page through the page registry"},
    {"VpnAutoResume::random", "the resume's random source; tests fix it"},
    {"_autofixWindow", kHomeInstalls},
    {"_homeAutofixReason", kDirect},
    {"_openAutofix", kHomeInstalls},
    {"_openSplitRoutes", kDirect},
    {"_showFreeProblem", "shows the notice of the home page on screen; tests swap it"},
    {"_showSplitNeedsKestrixNotice", "shows the notice of the home page on screen; tests swap it"},
    {"openPurchaseEntry", "its defaults call the purchase router directly"},
    {"requestAskingRuClosed", kDirect},
    {"showSharedCapacitySheet", kDirect},
};

// Adds no set-up of its own. What the test sees is the state StartupFixture leaves behind, and the
// test body installs nothing, so a change to the fixture's installs shows up directly in the
// result.
class SeamDefaultsTest : public StartupFixture {};

// Compares two sets of names in both directions: the seams still on their default, and the keys of
// kDefaultsInPlace. They must match exactly. A new seam without an install fails the first half;
// an entry whose seam has since been given a neighbour fails the second.
TEST_F(SeamDefaultsTest, OnlyTheNamedDefaultsRemainAfterTheInstalls) {
  // Has to come before the list is taken. A table that has not been made yet would be absent from
  // the list, so its named seams would be reported as installed although nobody installed them,
  // and its unnamed ones would slip through. A new seam table therefore needs a line in this
  // function too.
  touchEverySeamTable();
  // Taken once, so both loops judge the same moment. An install made after this line would not be
  // seen by either of them.
  const std::vector<std::string> inPlace = seam_table::defaultsInPlace();
  // Misses are gathered into text instead of being asserted one at a time, so a single failing run
  // shows the whole list. An empty string means this direction passed.
  std::string unnamed;
  // The match is exact and case-sensitive. For example "MyVPN::status" is a key and adds nothing,
  // while an unlisted "MyVPN::example" would add a new line with two spaces and that name. Two
  // tables that use the same seam name are covered by one entry.
  for (const auto& name : inPlace)
    if (!kDefaultsInPlace.contains(name)) unnamed += "\n  " + name;
  // The opposite direction keeps the table from going stale: without it an entry would stay after
  // its seam got an install, and would then hide the loss of that install later on.
  std::string installedNow;
  // The map is walked in key order, so the report comes out sorted. A renamed or misspelled seam
  // appears in both reports: the new name as unnamed above, the old key here.
  for (const auto& [name, reason] : kDefaultsInPlace)
    if (std::find(inPlace.begin(), inPlace.end(), name) == inPlace.end())
      installedNow += "\n  " + name;
  // An expectation rather than an assertion, so the second report is still printed when this one
  // fails. A name listed here needs either an install in the composition root or an entry with the
  // reason its default is what the program runs.
  EXPECT_TRUE(unnamed.empty()) << "defaults nobody installs, not named here:" << unnamed;
  // A name listed here usually means its entry can be deleted. First check that its table is still
  // made by touchEverySeamTable, since a table that was never made gives the same symptom.
  EXPECT_TRUE(installedNow.empty()) << "named here but installed now:" << installedNow;
}

}  // namespace
}  // namespace quelvo::startup_test
