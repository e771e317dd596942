// The demo account's referral programme end to end against quelvo-sim, through the real calls.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/my_api/referral_api.h"
#include "support/simulator_process.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Each test starts its own simulator, so what one changes in the demo account does not reach the
// next. The hook holds this fixture, so TearDown() resets MyAPI while sim still exists.
class SimulatorReferral : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  void TearDown() override { MyAPI::resetForTest(); }
  template <class T>
  T await(const Task<T>& task) {
    // EXPECT rather than ASSERT, because a fatal gtest check cannot be used in a function that
    // returns a value.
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
    // The reply is taken apart step by step, so an unexpected shape ends as an empty token and the
    // check below prints the body instead of a json exception.
    const std::string token = body.is_object() && body.contains("data") && body["data"].is_object()
                                  ? body["data"].value("token", "")
                                  : "";
    ASSERT_FALSE(token.empty()) << reply.bodyText();
    MyAPI::_setAccessToken(token);
  }
  ScopedFakeScheduler clock;
  testing::SimulatorProcess sim;
};

TEST_F(SimulatorReferral, TheDemoSummaryListsAndAPayoutAboveTheBalance) {
  signIn();
  const auto summary = await(ReferralApi::getReferralSummary());
  ASSERT_TRUE(summary.isSuccess()) << summary.message()->describe();
  const ReferralSummary& s = *summary.value();
  EXPECT_EQ(s.code, "QVDEMO42");
  EXPECT_NE(s.link.find("/r/QVDEMO42"), std::string::npos);
  EXPECT_DOUBLE_EQ(s.balance, 24.5);
  EXPECT_TRUE(s.canSpend);
  EXPECT_EQ(s.ratePercent(), "10%");
  EXPECT_EQ(s.tiers.size(), 3u);
  EXPECT_EQ(s.invitePlanReason("shared"), "sold_out");
  ASSERT_TRUE(s.inviteePromo);
  EXPECT_EQ(s.inviteePromo->percent, 20);
  EXPECT_DOUBLE_EQ(s.pending, 6.25);
  ASSERT_EQ(s.reservedPayments.size(), 1u);
  ASSERT_TRUE(s.weeklyPayout);
  EXPECT_EQ(s.weeklyPayout->walletShort(), "TQn9…bLSE");

  EXPECT_EQ(await(ReferralApi::getReferralPeople()).value()->size(), 2u);
  const auto rewards = await(ReferralApi::getReferralRewards());
  ASSERT_EQ(rewards.value()->size(), 3u);
  EXPECT_TRUE(rewards.value()->at(2).isReversed());
  // 1000 is far above the balance of 24.5. The refusal arrives as a translation key, not as the
  // backend's wording.
  EXPECT_EQ(await(ReferralApi::requestReferralPayout("TQn9", "usdt", 1000)).message()->describe(),
            "referral_payout_no_balance");
  // "shared" is the plan the summary lists as sold_out, so the backend has to refuse it.
  const auto shared = await(ReferralApi::setReferralInvitePlan("shared"));
  EXPECT_EQ(shared.message()->describe(), "invite_tariff_unavailable_error");
  // This one succeeds and changes the account, so it comes after the checks that read the starting
  // state.
  const auto choice = await(ReferralApi::setReferralInvitePlan("choice"));
  ASSERT_TRUE(choice.isSuccess());
  EXPECT_EQ(choice.value()->invitePlan, "choice");
}

TEST_F(SimulatorReferral, TheDeferredMatchFindsNoReferralForAnInstallation) {
  // No signIn() here: the call has to work before there is an account. Finding no match is a
  // successful answer with a status and a reason, not an error.
  const auto match = await(ReferralApi::matchDeferredReferral("install-1", "linux"));
  ASSERT_TRUE(match.isSuccess()) << match.message()->describe();
  EXPECT_EQ(match.value()->status, ReferralDeferredStatus::unmatched);
  EXPECT_EQ(match.value()->reason, "no_match");
}

}  // namespace
}  // namespace quelvo
