// The premium policy-recovery capture of a user's connect, asked just before the engine starts.
#include "connect_fixture.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/my_vpn_follow_up.h"

namespace quelvo::testing_support {
namespace {

using T = VPNProtocolType;

class ConnectCaptureTest : public ConnectFixture {
 protected:
  ConnectCaptureTest() {
    KestrixProfileCache::resetForTest();
    KestrixProfileCache::setCacheDirForTest([] { return std::optional<std::string>(); });
    installMyVpnFollowUp();
    MyAPI::_setAccessToken("token-1");  // a summary loads only for a signed-in account
  }
  ~ConnectCaptureTest() override {
    clock.runUntilIdle();
    KestrixProfileCache::setCacheDirForTest({});
    KestrixProfileCache::resetForTest();
  }
};

// The configuration load of a summary replaces the service's premium profile on the way.
Task<DataOrFailure<ActiveService>> loadWhileReplacing(ActiveService, std::string key,
                                                      AccountRequestScope, std::function<bool()>) {
  connectRecord()->configurationKeys.push_back(key);
  Task<void> invalidating = KestrixProfileCache::invalidate("42");
  co_await invalidating;
  co_return DataOrFailure<ActiveService>::data(*connectRecord()->configurationAnswer);
}

TEST_F(ConnectCaptureTest, AProfileReplacedBeforeTheStartSupersedesAUsersConnect) {
  const auto full = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  ActiveServiceFields summaryFields = full;
  summaryFields.configurationSummary = true;
  const ActiveService summary(summaryFields);
  record.configurationAnswer = full;
  myVpnConnectNeighbours().getServiceConfiguration.replace(&loadWhileReplacing);

  ConnectArgs args;
  args.protocol = T::wireguard;
  args.userInitiated = true;
  EXPECT_FALSE(drive(connect(summary, args)));
  EXPECT_EQ(vpn().lastConnectResult, ConnectResult::superseded());
  EXPECT_TRUE(daemon->requests("connect").empty());

  // Not the user's connect: no capture, the start goes on.
  args.userInitiated = false;
  EXPECT_TRUE(drive(connect(summary, args))) << vpn().lastConnectResult->message().value_or("-");
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
}

}  // namespace
}  // namespace quelvo::testing_support
