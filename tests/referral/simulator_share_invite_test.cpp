// The demo account's share invitations against quelvo-sim through the real call: a link that
// the second account can claim, e-mail invitations listed as pending, the refusal at the limit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"
#include "support/simulator_process.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// A new simulator for each test matters here: the first test fills the demo account's places, and
// the second needs the account as it began. TearDown() resets MyAPI before sim goes, as the hook
// refers to it.
class SimulatorShareInvite : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  void TearDown() override { MyAPI::resetForTest(); }
  template <class T>
  T await(const Task<T>& task) {
    // Drives the main loop until the task ends. The failure is not fatal, since gtest's fatal
    // checks need a function without a return value.
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    return task.get();
  }
  void signIn() {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent = MyAPI::_client().request(
        sim.desktopBase() + "/sign-in", options,
        RequestBody::ofJson({{"email", "demo@quelvovpn.test"}, {"password", "demo1234"}}));
    const HttpResponse reply = await(sent);
    const json& body = reply.data();
    const std::string token = body.is_object() && body.contains("data") && body["data"].is_object()
                                  ? body["data"].value("token", "")
                                  : "";
    // Stops with the reply's text when no token was found. The token is kept in MyAPI, so the
    // later calls go out as the demo account.
    ASSERT_FALSE(token.empty()) << reply.bodyText();
    MyAPI::_setAccessToken(token);
  }
  ScopedFakeScheduler clock;
  testing::SimulatorProcess sim;
};

TEST_F(SimulatorShareInvite, ALinkEmailInvitesAndTheLimit) {
  signIn();
  const auto link = await(ShareApi::createShareInvite(ShareScope::account, std::nullopt));
  ASSERT_TRUE(link.isSuccess()) << link.message()->describe();
  EXPECT_GT(link.value()->inviteId, 0);
  EXPECT_NE(link.value()->url.find("/s/QuelvoSimShareInvite_demo-to-second-account"),
            std::string::npos);

  // The friend's share, the open link and e-mailed invitations, and two more e-mailed ones fill
  // the demo's five places.
  for (int i = 0; i < 2; ++i) {
    // With an address the invitation is mailed; the calls without one return a link to pass on.
    // The running number keeps the two addresses distinct.
    const auto mailed = await(ShareApi::createShareInvite(
        ShareScope::service, "1", "friend" + std::to_string(i) + "@example.test"));
    ASSERT_TRUE(mailed.isSuccess()) << i;
  }
  const auto outgoing = await(ShareApi::getOutgoingShares());
  ASSERT_TRUE(outgoing.isSuccess());
  EXPECT_EQ(outgoing.value()->shares.size(), 1u);
  // The link and the two mailed above make three, so one invitation was there from the start. With
  // the one share that is five places taken.
  EXPECT_EQ(outgoing.value()->invites.size(), 4u);
  EXPECT_TRUE(outgoing.value()->invites.back().invitedEmailMasked.has_value());

  // The same call that succeeded at the top; the full places are the one difference.
  const auto full = await(ShareApi::createShareInvite(ShareScope::account, std::nullopt));
  ASSERT_FALSE(full.isSuccess());
  EXPECT_EQ(full.message()->display(), tr("share_limit_reached"));
}

TEST_F(SimulatorShareInvite, TheFriendsShareHasACapAndTwoDevicesOneWithoutCaps) {
  signIn();
  const auto outgoing = await(ShareApi::getOutgoingShares());
  ASSERT_TRUE(outgoing.isSuccess());
  ASSERT_FALSE(outgoing.value()->shares.empty());
  const OutgoingShare& share = outgoing.value()->shares.front();
  // Ends the test before the limit is dereferenced, as a share may come without one.
  ASSERT_TRUE(share.speedLimit.has_value());
  EXPECT_EQ(share.speedLimit->mode, SpeedLimitMode::limit);
  const auto limits = await(ShareApi::getShareSpeedLimit(share.id, share.serviceId));
  ASSERT_TRUE(limits.isSuccess()) << limits.message()->describe();
  EXPECT_TRUE(limits.value()->available);
  ASSERT_EQ(limits.value()->devices.size(), 2u);
  // The devices differ: the second cannot be capped, though limits as a whole are available for
  // this share.
  EXPECT_EQ(limits.value()->devices[1].state, SpeedLimitState::unsupported);
  const auto saved = await(
      ShareApi::putShareSpeedLimit(share.id, kUnlimitedSpeedLimit, std::nullopt, share.serviceId));
  ASSERT_TRUE(saved.isSuccess());
  // The saved answer is checked, not a second read.
  EXPECT_EQ(saved.value()->guest, kUnlimitedSpeedLimit);
}

}  // namespace
}  // namespace quelvo
