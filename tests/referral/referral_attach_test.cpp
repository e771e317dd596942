// The referral link memory against the fake backend: the attach's status table, the 401 repeat,
// an account switch mid-request, the install id by source, the pending invite's percent and plan
// readers, and the plan revision.
#include <gtest/gtest.h>

#include "services/my_api/referral_api.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "services/referral_links.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;

// Every test starts signed in as acc-1 with empty prefs and a fresh link memory. The helpers wait
// for each step, so a test reads as a plain sequence; the account switch test keeps the raw task
// instead, because it has to act while the request is open.
class ReferralAttachTest : public SessionTest {
 protected:
  ReferralAttachTest() {
    Prefs::resetForTest();
    ReferralLinks::resetForTest();
    signIn(token("acc-1", "s1"), "refresh-1");
  }
  ~ReferralAttachTest() override {
    ReferralLinks::resetForTest();
    Prefs::resetForTest();
  }
  ReferralLinks& links() { return ReferralLinks::instance(); }
  Prefs* prefs() { return await(Prefs::instance()); }
  void pending(const std::string& code, const std::string& source) {
    await(links().setPendingCode(code, source));
  }
  bool attached() { return await(links().attachedOnce()); }
  std::optional<std::string> code() { return await(links().pendingCode()); }
  // Reads the newest attach request, so at least one must have been sent since the list was last
  // cleared.
  json lastBody() { return json::parse(backend->requests("/referral/attach").back().body); }
};

TEST_F(ReferralAttachTest, TheStatusAloneDecidesAndServerErrorsKeepTheCode) {
  // Each row gives the status, what attachIfPending() returns, and whether the code is dropped.
  // Every 4xx listed here is a final answer: the code goes and the attached flag is set, as after
  // a 200, though the result is false. The 503 settles nothing, so the code stays and the flag
  // stays unset for a later try.
  const struct {
    int status;
    bool result;
    bool cleared;
  } cases[] = {{200, true, true},  {403, false, true}, {404, false, true},
               {409, false, true}, {422, false, true}, {400, false, true},
               {408, false, true}, {429, false, true}, {503, false, false}};
  for (const auto& c : cases) {
    // Without this reset the attached flag from the first row would keep the later rows from
    // sending anything.
    await(links().reset());
    pending("ABCD23", "link");
    backend->on("POST", "/referral/attach",
                c.status == 200 ? FakeResponse::success(json::object())
                                : FakeResponse::refusal(c.status, "no"));
    EXPECT_EQ(await(links().attachIfPending()), c.result) << c.status;
    EXPECT_EQ(!code().has_value(), c.cleared) << c.status;
    EXPECT_EQ(attached(), c.cleared) << c.status;
  }
  // Answered once: a newer code is not sent during this sign-in.
  await(links().markAttached());
  pending("GOOD2222", "link");
  backend->clearRequests();
  EXPECT_FALSE(await(links().attachIfPending()));
  EXPECT_TRUE(backend->requests("/referral/attach").empty());
}

TEST_F(ReferralAttachTest, A401RefreshesOnceAndASecondOneFails) {
  const std::string renewed = token("acc-1", "s2", 7200);
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  // Accepts the renewed token alone. The first attempt carries the old one and gets a 401, the
  // refresh brings the new one, and the repeat passes, which makes two requests.
  backend->on("POST", "/referral/attach", [renewed](const FakeRequest& r) {
    if (r.bearer() != renewed) return FakeResponse::refusal(401, "expired");
    return FakeResponse::success(json::object());
  });
  pending("ABCD23", "link");
  EXPECT_TRUE(await(links().attachIfPending()));
  EXPECT_EQ(backend->requests("/referral/attach").size(), 2u);

  // Now the renewed token is refused too. The call has to end with the failure after its one
  // refresh, or it would go round for ever.
  backend->on("POST", "/referral/attach", FakeResponse::refusal(401, "expired"));
  // The API is called directly because the successful attach above has already used up the pending
  // code, so attachIfPending() would send nothing.
  const auto twice = await(ReferralApi::attachReferralCode("ABCD23", std::nullopt, "link"));
  ASSERT_FALSE(twice.isSuccess());
  EXPECT_EQ(twice.message()->describe(),
            UserText::translated("unauthorized_please_try_again").describe());
}

TEST_F(ReferralAttachTest, AnAccountSwitchMidRequestLeavesCodeAndFlag) {
  // The delay keeps the answer open long enough for the account to change in between.
  backend->on("POST", "/referral/attach",
              FakeResponse::success(json::object()).after(std::chrono::milliseconds(150)));
  pending("ABCD23", "link");
  Task<bool> attaching = links().attachIfPending();
  // The switch must come after the request has left and before its answer. Made earlier, it would
  // test a send for acc-2 instead.
  ASSERT_TRUE(waitFor([&] { return !backend->requests("/referral/attach").empty(); }));
  MyAPI::_setAccessToken(token("acc-2", "s9"));
  MyAPI::_raiseAccountRevision();
  // The backend answered 200, but for acc-1. Taking that answer would mark acc-2 as attached and
  // lose the code, so it is dropped and both stay as they were.
  EXPECT_FALSE(await(attaching));
  EXPECT_EQ(code(), "ABCD23");
  EXPECT_FALSE(attached());
}

TEST_F(ReferralAttachTest, OnlyADeferredMatchCarriesTheStoredInstallIdAndNoneIsMade) {
  backend->on("POST", "/referral/attach", FakeResponse::success(json::object()));
  // No install id is stored yet. Even the source that would carry one sends the body without the
  // field, and the attach does not create an id.
  pending("ABCD23", "deferred_match");
  EXPECT_TRUE(await(links().attachIfPending()));
  EXPECT_FALSE(lastBody().contains("install_id"));
  EXPECT_FALSE(await(links().installId())) << "never made for an attach";

  // With an id stored, the source decides: "link" leaves it out and "deferred_match" sends it.
  await(prefs()->setString(kReferralInstallIdKey, "install-7"));
  for (const std::string source : {"link", "deferred_match"}) {
    await(links().reset());
    pending("ABCD23", source);
    EXPECT_TRUE(await(links().attachIfPending()));
    const json body = lastBody();
    EXPECT_EQ(body["source"].get<std::string>(), source);
    EXPECT_EQ(body.contains("install_id"), source == "deferred_match") << source;
  }
  EXPECT_EQ(lastBody()["install_id"].get<std::string>(), "install-7");
}

TEST_F(ReferralAttachTest, SignedOutSendsNothing) {
  pending("ABCD23", "link");
  // The token is removed and the code stays pending, so the missing sign-in is what stops the
  // request.
  MyAPI::_setAccessToken(std::nullopt);
  EXPECT_FALSE(await(links().attachIfPending()));
  EXPECT_TRUE(backend->requests("/referral/attach").empty());
}

TEST_F(ReferralAttachTest, PercentsPlansAndTheRevision) {
  // A percent needs letters followed by exactly two digits other than 00. SPRING125 gives none,
  // instead of being read as 25, and neither bare digits nor a lower-case code qualifies.
  const std::pair<const char*, std::optional<int64_t>> percents[] = {
      {"SPRING25", 25},         {"SPRING00", std::nullopt},
      {"SPRING", std::nullopt}, {"SPRING125", std::nullopt},
      {"25", std::nullopt},     {"spring25", std::nullopt}};
  for (const auto& [text, percent] : percents)
    EXPECT_EQ(ReferralLinks::percentFromCode(text), percent) << text;

  const int64_t before = links().planRevision().value();
  // Written straight to prefs, past setPendingPlan(), to show that the reader itself trims and
  // lower-cases what it finds.
  await(prefs()->setString(kReferralPendingPlanKey, " Shared "));
  EXPECT_EQ(await(links().pendingPlan()), "shared");
  await(prefs()->setInt(kReferralPendingPromoPercentKey, 40));
  EXPECT_EQ(await(links().pendingInvite()), (PendingInvite{.plan = "shared"}))
      << "a stored percent without a promo code is ignored";
  await(PromoLinks::save("SPRING25"));
  // With the stored 40 gone, the percent is taken from the code's own digits, so SPRING25 gives
  // 25.
  await(prefs()->remove(kReferralPendingPromoPercentKey));
  EXPECT_EQ(await(links().pendingInvite())->promoPercent, 25);

  await(links().dismissInviteBanner());
  EXPECT_TRUE(await(links().inviteBannerDismissed()));
  await(links().setPendingPlan("choice"));
  EXPECT_FALSE(await(links().inviteBannerDismissed())) << "a new plan shows the banner again";
  await(links().clearPendingPlan());
  EXPECT_FALSE(await(links().pendingInvite()));
  // The count is exact: a reader that raised the revision, or a single change that raised it
  // twice, would break it. Anything following the revision would then reload without need.
  EXPECT_EQ(links().planRevision().value(), before + 3);

  // An unknown plan name reads as no plan, and without a plan there is no pending invite.
  await(prefs()->setString(kReferralPendingPlanKey, "gold"));
  EXPECT_FALSE(await(links().pendingInvite()));
}

}  // namespace
}  // namespace quelvo::testing
