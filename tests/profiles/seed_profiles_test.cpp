// Every service the simulator seeds must give the daemon a profile for each protocol it declares
// and this client accepts, or the demo offers nothing that connects.
#include <gtest/gtest.h>

#include "models/active_service.h"
#include "seed.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "sim_world.h"

namespace quelvo {
namespace {

using T = VPNProtocolType;

TEST(SeedProfiles, EverySeededServiceConnects) {
  sim::SimWorld world;
  sim::seedWorld(world);
  const auto accounts = world.accounts();
  ASSERT_FALSE(accounts.empty());
  size_t services = 0;
  for (const auto& account : accounts) {
    // That account shows every kind of service in the home list; the shared, free, company and
    // split ones need the premium protocol, which the simulated daemon lacks. So does the split
    // account's entry. The busy account's second server is still being set up: no protocol yet.
    if (account.email == sim::kKindsEmail || account.email == sim::kSplitEmail ||
        account.email == sim::kBusyEmail)
      continue;
    for (const auto& entry : account.services) {
      const ActiveService service = ActiveService::fromJson(entry);
      ++services;
      EXPECT_FALSE(service.splitTunneling) << service.id;
      for (T type : VPNProtocolFactory::declaredProtocolsForService(service)) {
        const auto profile = VPNProtocolFactory::getConfigForService(service, type);
        ASSERT_TRUE(profile) << service.id << " " << wireName(type);
        EXPECT_TRUE(VPNProtocolFactory::isValidConfigForProtocol(type, *profile))
            << service.id << " " << wireName(type);
      }
      EXPECT_EQ(VPNProtocolFactory::resolvePreferredProtocol(service, std::nullopt), T::wireguard)
          << service.id;
    }
  }
  EXPECT_GT(services, 0u);
}

}  // namespace
}  // namespace quelvo
