// After the composition root's installs, the seams whose default still runs are only those named
// here, each with why it has no neighbour to install.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "features/nopay/checkout/nopay_keep_flow.h"
#include "features/nopay/home/nopay_home_hooks.h"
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

namespace quelvo::testing {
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

// name -> why its default is what the program runs.
const std::map<std::string, std::string> kDefaultsInPlace = {};

class SeamDefaultsTest : public StartupFixture {};

TEST_F(SeamDefaultsTest, OnlyTheNamedDefaultsRemainAfterTheInstalls) {
  touchEverySeamTable();
  std::vector<std::string> named;
  for (const auto& [name, reason] : kDefaultsInPlace) named.push_back(name);
  EXPECT_THAT(seam_table::defaultsInPlace(), ::testing::ElementsAreArray(named));
}

}  // namespace
}  // namespace quelvo::testing
