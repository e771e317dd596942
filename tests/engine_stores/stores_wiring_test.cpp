/*
 * Checks that installEngineStores connects the stores to the hooks used by startup, sign-out and
 * the services call. Each test goes through a hook and then looks at the store behind it, so a
 * hook left unset or tied to the wrong operation shows up here.
 */
#include <algorithm>

#include "services/my_api/active_services_api.h"
#include "services/my_vpn/stores/engine_stores_install.h"
#include "services/startup/startup_seams.h"
#include "stores_fixture.h"

namespace quelvo::testing {
namespace {

class WiringTest : public StoresTest {
 protected:
  // The base constructor has already reset the stores. The seams are reset before the install,
  // since a reset afterwards would discard what it set.
  WiringTest() {
    StartupSeams::resetForTest();
    installEngineStores();
  }
  ~WiringTest() override { StartupSeams::resetForTest(); }
};

TEST_F(WiringTest, StartupSeamsRunTheRealLoads) {
  Prefs::resetForTest({{kLegacyActiveServiceKey, std::string("s1")}});
  finish(ActiveServicesCacheService::save({service("7", "")}));
  // Drops the list just saved from memory, so the one found at the end must have been brought back
  // by prime.
  ActiveServicesCacheService::resetForTest();
  auto& s = startupSeams();
  finish(s.loadConnectionHistory());
  finish(s.primeActiveServicesCache());
  const auto& calls = StartupSeams::calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "VpnConnectionHistory::load"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ActiveServicesCacheService::prime"),
            calls.end());
  EXPECT_TRUE(VpnConnectionHistory::instance().loaded());
  EXPECT_EQ(VpnConnectionHistory::instance().lastConnectedServiceId(), "s1");
  ASSERT_TRUE(ActiveServicesCacheService::lastKnownForCurrentAccount());
  EXPECT_EQ(ActiveServicesCacheService::lastKnownForCurrentAccount()->size(), 1u);
}

TEST_F(WiringTest, SignOutThroughTheSessionSeamsEmptiesConfigurationsAndTheWish) {
  finish(ServiceConfigurationCache::put("acc-1", service("42", "v1"), "vless", false, always()));
  finish(VpnDesiredState::remember("42", VPNProtocolType::wireguard));
  auto& seams = MyAPI::sessionSeams();
  // ASSERT, so the test stops here instead of calling a hook that was never set.
  ASSERT_TRUE(seams.clearServiceConfigurationCache);
  ASSERT_TRUE(seams.forgetDesiredState);
  finish(seams.clearServiceConfigurationCache());
  std::string reason = "signed_out";
  Task<void> forgotten = seams.forgetDesiredState(reason);
  // Overwritten before finish runs the scheduler; a step still holding a reference to the caller's
  // text would see it change.
  reason.assign(200, 'x');  // the seam copied it
  finish(forgotten);
  EXPECT_TRUE(ServiceConfigurationCache::keysInMemory().empty());
  EXPECT_EQ(dir.read(kServiceConfigurationsFile), "{}");
  EXPECT_FALSE(VpnDesiredState::serviceId());
  EXPECT_FALSE(prefs().containsKey(kDesiredServiceIdKey));
}

TEST_F(WiringTest, ServicesCallReconcilesConfigurations) {
  finish(ServiceConfigurationCache::put("acc-1", service("42", "v1"), "vless", false, always()));
  auto reconcile = ActiveServicesApi::servicesHooks().reconcileConfigurations;
  ASSERT_TRUE(reconcile);
  // The list names 42 at v2 while the cache holds v1, so that entry goes. Reconciling only removes
  // and fetches no replacement, which leaves the cache empty.
  finish(reconcile("acc-1", {service("42", "v2")}, always()));
  EXPECT_TRUE(ServiceConfigurationCache::keysInMemory().empty());
}

}  // namespace
}  // namespace quelvo::testing
