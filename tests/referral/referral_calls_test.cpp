// The referral calls against the fake backend (real HTTP on loopback, fake time): paths, bodies,
// status texts, the summary's ownership and the token refresh, and the payout's money rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/my_api/referral_api.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;

// The code is what makes this a real summary; the first test shows what an answer without one
// turns into.
json summaryBody() { return {{"code", "QV42"}, {"balance", 24.5}, {"rate_bps", 1000}}; }

// Signs in with the first token and holds back a second one for the same account, which the 401
// test hands out through the refresh.
class ReferralCallsTest : public SessionTest {
 protected:
  ReferralCallsTest() {
    access = token("acc-1", "s1");
    renewed = token("acc-1", "s2", 7200);
    signIn(access, "refresh-1");
  }
  template <class T>
  std::string describe(const DataOrFailure<T>& result) {
    // Success gets a visible placeholder, so a call that should have failed shows up in the
    // comparison instead of dereferencing an absent message.
    return result.message() ? result.message()->describe() : std::string("<success>");
  }
  std::string access, renewed;
};

TEST_F(ReferralCallsTest, TheSummaryIsTheEmptyOneWithoutACodeAndAFailureOtherwise) {
  // An answer without a code is no failure. It gives the empty summary with its defaults, a 5%
  // rate and a minimum payout of 10.
  backend->on("GET", "/referral", FakeResponse::success({{"balance", 3}}));
  const auto empty = await(ReferralApi::getReferralSummary());
  ASSERT_TRUE(empty.isSuccess());
  EXPECT_EQ(empty.value()->ratePercent(), "5%");
  EXPECT_DOUBLE_EQ(empty.value()->minPayout, 10.0);
  backend->on("GET", "/referral", FakeResponse::success(summaryBody()));
  const auto read = await(ReferralApi::getReferralSummary());
  ASSERT_TRUE(read.isSuccess());
  EXPECT_DOUBLE_EQ(read.value()->balance, 24.5);
  // For a refusal like this one the backend's own text reaches the user unchanged.
  backend->on("GET", "/referral", FakeResponse::refusal(503, "Programme paused"));
  EXPECT_EQ(describe(await(ReferralApi::getReferralSummary())), "Programme paused");
}

TEST_F(ReferralCallsTest, AnAccountSwitchBeforeTheSummarysAnswerSupersedesIt) {
  backend->on("GET", "/referral",
              FakeResponse::success(summaryBody()).after(std::chrono::milliseconds(150)));
  Task<DataOrFailure<ReferralSummary>> loading = ReferralApi::getReferralSummary();
  // Waits until the request has arrived, so the account changes while the answer is still on its
  // way.
  ASSERT_TRUE(waitFor([&] { return !backend->requests("/referral").empty(); }));
  MyAPI::_setAccessToken(token("acc-2", "s9"));
  MyAPI::_raiseAccountRevision();
  const auto result = await(loading);
  // The answer was a valid summary of acc-1, and showing it under acc-2 would mix two people's
  // balances. It comes back as a failure whose code lets a caller tell it from a real error.
  EXPECT_EQ(describe(result), "account_superseded");
  EXPECT_EQ(result.code(), "account_superseded");

  // A caller's own test that answers false supersedes it too, before anything is sent.
  backend->clearRequests();
  const auto refused = await(ReferralApi::getReferralSummary(
      {.isCurrent = []() -> std::optional<bool> { return false; }}));
  EXPECT_EQ(refused.code(), "account_superseded");
  EXPECT_TRUE(backend->requests("/referral").empty());
}

TEST_F(ReferralCallsTest, A401RefreshesAndTheSummaryIsSentTwice) {
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  const std::string fresh = renewed;
  // Refuses every token except the renewed one, so the summary can succeed only after a refresh.
  backend->on("GET", "/referral", [fresh](const FakeRequest& r) {
    if (r.bearer() != fresh) return FakeResponse::refusal(401, "expired");
    return FakeResponse::success(summaryBody());
  });
  const auto result = await(ReferralApi::getReferralSummary());
  ASSERT_TRUE(result.isSuccess()) << describe(result);
  EXPECT_EQ(result.value()->code, "QV42");
  // One request was refused and one repeated; a third would mean that the repeat itself had been
  // sent again.
  ASSERT_EQ(backend->requests("/referral").size(), 2u);
}

TEST_F(ReferralCallsTest, StatusWordsOfThePayoutAndThePlan) {
  // A 409 on a payout has its own text, and the backend's "Low" is not shown.
  backend->on("POST", "/referral/payouts", FakeResponse::refusal(409, "Low"));
  EXPECT_EQ(describe(await(ReferralApi::requestReferralPayout("4111", "card", 12))),
            "referral_payout_no_balance");
  // A backend text that repeats the card is not shown.
  backend->on("POST", "/referral/payouts",
              FakeResponse::refusal(422, "Card 4111 2222 3333 4444 is blocked"));
  const auto hidden = await(ReferralApi::requestReferralPayout("4111 2222 3333 4444", "card", 12));
  EXPECT_EQ(hidden.message()->describe().find("4111"), std::string::npos);

  // Pairs a backend refusal with the text the user should see after choosing a plan.
  struct Case {
    FakeResponse reply;
    std::string text;
  };
  // 409 and 400 have fixed texts of their own here, while the 500 passes the backend's words
  // through.
  const std::vector<Case> cases = {
      {FakeResponse::refusal(409, "x"), "invite_tariff_unavailable_error"},
      {FakeResponse::refusal(400, "x"), "invite_tariff_error"},
      {FakeResponse::refusal(500, "Try later"), "Try later"},
  };
  for (const auto& c : cases) {
    backend->on("PUT", "/referral/settings", c.reply);
    EXPECT_EQ(describe(await(ReferralApi::setReferralInvitePlan("shared"))), c.text);
  }
  // A 200 whose body is JSON null still counts as success and gives a summary with its defaults,
  // such as the 30 hold days.
  backend->on("PUT", "/referral/settings", FakeResponse::json(200, json()));
  const auto promo = await(ReferralApi::setReferralInviteePromo(false));
  ASSERT_TRUE(promo.isSuccess());
  EXPECT_EQ(promo.value()->holdDays, 30);
  // The body names just the setting being changed, so switching the promo does not send a plan
  // along with it.
  EXPECT_EQ(json::parse(backend->requests("PUT", "/referral/settings").back().body),
            (json{{"invitee_promo", false}}));
}

TEST_F(ReferralCallsTest, APayoutAmountGoesAsGivenAndNonFiniteAmountsSendNothing) {
  backend->on("POST", "/referral/payouts", FakeResponse::success(json::object()));
  // Three decimals are chosen on purpose: 12.345 must reach the backend as it is, not rounded to
  // 12.35 or 12.34.
  const auto made = await(ReferralApi::requestReferralPayout("TQn9Y2", "usdt", 12.345));
  ASSERT_TRUE(made.isSuccess());
  EXPECT_EQ(made.value()->status, "requested");  // the empty payout for a bare answer
  // The raw text is compared, not parsed JSON, so the order of the fields and the spelling of the
  // number are fixed too.
  EXPECT_EQ(backend->requests("/referral/payouts").at(0).body,
            R"({"amount":12.345,"method":"usdt","destination":"TQn9Y2"})");
  backend->clearRequests();
  // JSON has no form for NaN or infinity, so such an amount must fail before a request is built.
  for (const double amount : {std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(await(ReferralApi::requestReferralPayout("x", "card", amount)).isSuccess());
  EXPECT_TRUE(backend->requests().empty());
  // Whole amounts keep one decimal, so 100 becomes "100.0". The helper formats negative numbers as
  // well; it does no range check of its own.
  EXPECT_EQ(ReferralApi::_payoutAmountText(100), "100.0");
  EXPECT_EQ(ReferralApi::_payoutAmountText(0.1), "0.1");
  EXPECT_EQ(ReferralApi::_payoutAmountText(-1), "-1.0");
}

TEST_F(ReferralCallsTest, PayoutIdsAreOneSegmentAndListsReadTheirItems) {
  backend->on("DELETE", "/referral/payouts/{id}", FakeResponse::success());
  EXPECT_TRUE(await(ReferralApi::cancelReferralPayout("a/b")).isSuccess());
  // The slash is escaped as %2F. Left as it is, it would split the id into two path segments and
  // address something else.
  EXPECT_EQ(backend->requests().at(0).rawPath, "/api/referral/payouts/a%2Fb");
  backend->clearRequests();
  // An empty id would leave the bare payouts path, and "." or ".." can be resolved away as path
  // steps, so these are refused before sending.
  for (const char* id : {"", ".", ".."})
    EXPECT_FALSE(await(ReferralApi::cancelReferralPayout(id)).isSuccess());
  EXPECT_TRUE(backend->requests().empty());

  // The braces build items as an object, {"a": 1}, not as a list, and it reads as no people.
  backend->on("GET", "/referral/people", FakeResponse::success({{"items", {{"a", 1}}}}));
  EXPECT_TRUE(await(ReferralApi::getReferralPeople()).value()->empty());
  EXPECT_EQ(backend->requests("/referral/people").at(0).query, "limit=100&offset=0");
  // The second reward has an id but no date or kind. It is left out and the first is kept, so one
  // bad row does not cost the whole list.
  backend->on("GET", "/referral/rewards",
              FakeResponse::success(
                  {{"items",
                    {{{"id", 1}, {"created_at", "2026-01-01T00:00:00Z"}, {"kind", "repeat"}},
                     {{"id", 2}}}}}));
  const auto rewards = await(ReferralApi::getReferralRewards());
  ASSERT_EQ(rewards.value()->size(), 1u);
  EXPECT_EQ(rewards.value()->at(0).kind, "repeat");
  // A bare array of numbers where payouts are expected reads as an empty list.
  backend->on("GET", "/referral/payouts", FakeResponse::success(json::array({1, 2})));
  EXPECT_TRUE(await(ReferralApi::getReferralPayouts()).value()->empty());
}

}  // namespace
}  // namespace quelvo::testing
