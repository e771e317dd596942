// The down exit's panel on its server settings page: the bypass named from the services cache and
// the restart step, which a shared service does not offer.
#include "localization/translations.h"
#include "server_settings/server_settings_fixture.h"
#include "services/my_vpn/stores/active_services_cache.h"

namespace quelvo::testing {
namespace {

TEST_F(ServerSettingsTest, ADownSplitExitShowsItsPanelWithTheRestartStep) {
  const auto entry = serverService("1485", [](ActiveServiceFields& f) {
    f.cityNames = {{"en", "Amsterdam"}};
  });
  const auto exit = serverService("1486", [](ActiveServiceFields& f) {
    f.splitExit = SplitExitStatus{.entry = "1485", .via = "1485"};
  });
  ActiveServicesCacheService::resetForTest();
  await(ActiveServicesCacheService::save({entry, exit}));
  openPage(exit);
  ASSERT_TRUE(tester.exists(byKey(Key("split-exit-panel"))));
  EXPECT_TRUE(tester.exists(byText(trArgs("split_exit_panel_body", {"Amsterdam"}))));
  EXPECT_TRUE(tester.isEnabled(byKey(Key("split-exit-restart"))));
  MyNavigator::pop(*home);
  settle();

  openPage(serverService("1487", [](ActiveServiceFields& f) {
    f.vpnTier = "shared";
    f.splitExit = SplitExitStatus{.entry = "1485", .via = "1499"};
  }));
  ASSERT_TRUE(tester.exists(byKey(Key("split-exit-panel"))));
  EXPECT_TRUE(tester.exists(byText(trArgs("split_exit_panel_body", {""}))))
      << "a bypass naming no cached service";
  EXPECT_FALSE(tester.exists(byKey(Key("split-exit-restart"))));
  ActiveServicesCacheService::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
