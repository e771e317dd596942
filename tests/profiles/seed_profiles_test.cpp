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
    // split ones connect through the premium protocol only, and so does the split account's entry
    // (checked below). The busy account's second server is still being set up: no protocol yet.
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

// Split routing connects through the premium protocol alone: the split account's entry must carry
// its enrolment descriptor, or its connect ends on a missing configuration.
TEST(SeedProfiles, TheSplitEntryCarriesThePremiumEnrolmentDescriptor) {
  sim::SimWorld world;
  sim::seedWorld(world);
  const auto account = world.account(sim::kSplitEmail);
  ASSERT_TRUE(account);
  ASSERT_FALSE(account->services.empty());
  const ActiveService entry = ActiveService::fromJson(account->services[0]);
  ASSERT_TRUE(entry.splitTunneling);
  const auto profile = VPNProtocolFactory::getConfigForService(entry, T::quelvoKestrix);
  ASSERT_TRUE(profile);
  EXPECT_TRUE(VPNProtocolFactory::isValidConfigForProtocol(T::quelvoKestrix, *profile));
  EXPECT_TRUE(entry.enrollmentRequired());
}

}  // namespace
}  // namespace quelvo
