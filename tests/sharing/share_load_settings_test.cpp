// The share load card as the sharing wiring puts it on a shared service's server settings: shown
// with the service's load, its buy action opening the page to buy another VPN.
#include "pages/change_location/change_location_page.h"
#include "pages/settings/server_operation_seams.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/sharing/sharing_wiring.h"
#include "server_settings/server_settings_fixture.h"
#include "services/startup/startup_seams.h"
#include "utils/page_registry.h"

namespace quelvo::testing {
namespace {

ShareLoad shareLoadSettingsLoad() {
  return *ShareLoad::fromJson(
      {{"guests", 4}, {"measured", true}, {"now_pct", 91}, {"peak_24h_pct", 95}});
}
Task<DataOrFailure<ShareLoad>> shareLoadSettingsRead(std::string) {
  co_return DataOrFailure<ShareLoad>::data(shareLoadSettingsLoad());
}

class ShareLoadSettingsTest : public ServerSettingsTest {
 protected:
  ShareLoadSettingsTest() {
    ServerSettingsPanelSeams::resetForTest();
    ServerOperationSeams::resetForTest();
    installSharingNeighbours();
    pages().add<ChangeLocationArgs>(kChangeLocationPageRoute, [](const ChangeLocationArgs&) {
      return Widget(SizedBox(10, 10));
    });
  }
  ~ShareLoadSettingsTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    ServerSettingsPanelSeams::resetForTest();
    ServerOperationSeams::resetForTest();
    StartupSeams::resetForTest();
  }
};

TEST_F(ShareLoadSettingsTest, ASharedServiceWithALoadShowsTheCardAndItsBuyActionOpensTheBuyPage) {
  serverSettingsPanelSeams().getServiceShareLoad.replace(shareLoadSettingsRead);
  openPage(
      serverService("7", [](ActiveServiceFields& f) { f.shareLoad = shareLoadSettingsLoad(); }));
  ASSERT_TRUE(tester.exists(Key("server-settings-share-load")));
  tester.tap(Key("share-load-buy"));
  settle();
  EXPECT_EQ(topRoute(), kBuyMoreVpnRoute);
}

}  // namespace
}  // namespace quelvo::testing
