// Referral codes from links (the code, plan and promo readers and what `consider` keeps) and the
// deferred match against the fake backend: who is asked, how often, and what a match stores.
#include "services/referral_links.h"

#include <gtest/gtest.h>

#include "foundation/test_mode.h"
#include "models/referral_deferred_match.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// Takes the host from the current configuration, so the link cases below follow it; the same path
// on a foreign host must give no code.
std::string referralSite() { return "https://" + EndpointConfig::current().siteHosts().front(); }

TEST(ReferralLinkCodes, CodesPlansAndPromosOfLinksAndText) {
  struct Case {
    // One text and what the three readers should find in it, where nullopt means that the reader
    // finds nothing.
    std::string text;
    std::optional<std::string> code, plan, promo;
  };
  // Dashes go and letters are raised, so "ab-cd-23" gives ABCD23, and ref_code wins over ref when
  // both are there. Lengths from 6 to 16 pass: ABCD2 has five characters and is refused, 16 times
  // A is accepted and 17 is not. A piece without "=" spoils the whole query text. A plan without a
  // code counts for nothing, while an unknown plan such as "gold" is dropped and the code beside
  // it stays.
  const std::vector<Case> cases = {
      {"quelvovpn://r/ab-cd-23", "ABCD23", std::nullopt, std::nullopt},
      {referralSite() + "/r/ABCD23?plan=Shared&promo=spring10", "ABCD23", "shared", "SPRING10"},
      {referralSite() + "/welcome?ref=ABCD23&ref_code=WXYZ22", "WXYZ22", std::nullopt,
       std::nullopt},
      {referralSite() + "/welcome?ref=ABCD23", "ABCD23", std::nullopt, std::nullopt},
      {"https://elsewhere.test/r/ABCD23?ref=ABCD23", std::nullopt, std::nullopt, std::nullopt},
      {"ABCD23", "ABCD23", std::nullopt, std::nullopt},
      {"ref=ABCD23&plan=free", "ABCD23", "free", std::nullopt},
      {"plan=free", std::nullopt, std::nullopt, std::nullopt},
      {"ref=ABCD23&broken", std::nullopt, std::nullopt, std::nullopt},
      // Host "r" with a refused code is final.
      {"quelvovpn://r/ABCDI2?ref=ABCD23", std::nullopt, std::nullopt, std::nullopt},
      {"ABCD2", std::nullopt, std::nullopt, std::nullopt},
      {std::string(16, 'A'), std::string(16, 'A'), std::nullopt, std::nullopt},
      {std::string(17, 'A'), std::nullopt, std::nullopt, std::nullopt},
      {"quelvovpn://r/ABCD23?plan=gold", "ABCD23", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // All three readers run on every row, so a text whose code is refused is also shown to yield
    // no plan and no promo.
    EXPECT_EQ(ReferralLinks::codeFromText(c.text), c.code) << c.text;
    EXPECT_EQ(ReferralLinks::planFromText(c.text), c.plan) << c.text;
    EXPECT_EQ(ReferralLinks::promoFromText(c.text), c.promo) << c.text;
  }
  // Each text is a valid length and differs from a good code in one character, so the refusal is
  // down to I, O, S, 0, 1 or 5.
  for (const char* refused : {"ABCDI2", "ABCDO2", "ABCDS2", "ABCD02", "ABCD12", "ABCD52"})
    EXPECT_EQ(ReferralLinks::_valid(refused), std::nullopt) << refused;
  EXPECT_EQ(ReferralLinks::codeFromText(std::string(601, 'A')), std::nullopt);
}

// Starts signed out, because the deferred match is made before any sign-in and a signed-in start
// would end the check without a request.
class ReferralLinksTest : public SessionTest {
 protected:
  ReferralLinksTest() {
    Prefs::resetForTest();
    ReferralLinks::resetForTest();
    MyAPI::_setAccessToken(std::nullopt);
  }
  ~ReferralLinksTest() override { Prefs::resetForTest(); }
  Prefs& prefs() { return *await(Prefs::instance()); }
  std::optional<ReferralDeferredStatus> match() {
    // The task passed in has already finished, so the match has nothing to wait for before it
    // starts.
    return await(ReferralLinks::instance().matchDeferredOnce(readyTask()));
  }
  // Holds the switch on for as long as the fixture lives; one test lays a shorter "off" over it.
  TestModeSwitch::Force deferredOn{ReferralLinks::deferredEnabled(), true};
};

TEST_F(ReferralLinksTest, ALinkKeepsItsCodeSourcePlanAndPromoAndALaterOneReplacesThem) {
  auto& links = ReferralLinks::instance();
  EXPECT_TRUE(await(
      links.consider(referralSite() + "/r/ABCD23?plan=Shared&promo=spring10", "universal_link")));
  EXPECT_EQ(prefs().getString(kReferralPendingCodeKey), "ABCD23");
  EXPECT_EQ(prefs().getString(kReferralPendingSourceKey), "universal_link");
  EXPECT_EQ(prefs().getString(kReferralPendingPlanKey), "shared");
  EXPECT_EQ(prefs().getString(kPendingOrderPromoKey), "SPRING10");
  // The link brought both a plan and a promo, yet the revision rises by one, so whoever follows it
  // sees a single change.
  EXPECT_EQ(links.planRevision().value(), 1);

  // Puts a percent in place as an earlier invite might have left it. The next link has no promo,
  // and keeping the 20 would tie an old discount to a new invite.
  await(prefs().setInt(kReferralPendingPromoPercentKey, 20));
  EXPECT_TRUE(await(links.consider("quelvovpn://r/ab-cd-23", "link")));
  EXPECT_EQ(prefs().getString(kReferralPendingCodeKey), "ABCD23");
  // The code is the same as before, but the newer link still replaces the source.
  EXPECT_EQ(prefs().getString(kReferralPendingSourceKey), "link");
  EXPECT_EQ(prefs().getString(kReferralPendingPlanKey), std::nullopt) << "no plan clears it";
  EXPECT_EQ(prefs().getInt(kReferralPendingPromoPercentKey), std::nullopt);
  EXPECT_EQ(links.planRevision().value(), 2);

  // A text without a code is turned down whole: its plan is not stored and the revision does not
  // move.
  EXPECT_FALSE(await(links.consider("plan=free", "link")));
  EXPECT_EQ(links.planRevision().value(), 2);
}

TEST_F(ReferralLinksTest, SignedInOrOffTheMatchAsksNothing) {
  {
    // The braces limit the "off" to this one call, so the sign-in is what stops the next one.
    TestModeSwitch::Force off(ReferralLinks::deferredEnabled(), false);
    EXPECT_EQ(match(), std::nullopt);
  }
  signIn(token("acc-1", "s1"), "refresh-1");
  EXPECT_EQ(match(), std::nullopt);
  EXPECT_TRUE(backend->requests("/referral/deferred").empty());
  // Starting signed in settles the matter for this install; signing out later does not bring the
  // question back.
  EXPECT_EQ(prefs().getBool(kReferralDeferredCheckedKey), true) << "finished for good";
}

TEST_F(ReferralLinksTest, AnUnsupportedBackendFinishesTheCheck) {
  // A 404 means that the backend has no such call, so asking again at later starts would be
  // pointless.
  backend->on("POST", "/referral/deferred", FakeResponse::refusal(404, "none"));
  EXPECT_EQ(match(), ReferralDeferredStatus::unsupported);
  const auto sent = backend->requests("/referral/deferred");
  ASSERT_EQ(sent.size(), 1u);
  const json body = sent[0].json();
  EXPECT_EQ(body["platform"], json("linux"));
  // Here an install id is made and stored, and the one sent is the one kept. A later attach with
  // the source "deferred_match" can then send the same id.
  EXPECT_EQ(body["install_id"], json(*prefs().getString(kReferralInstallIdKey)));
  EXPECT_FALSE(sent[0].header("Authorization").has_value()) << "asked before any sign-in";
  // The second call returns nothing and the request count stays at one, because the check is
  // already marked as finished.
  EXPECT_EQ(match(), std::nullopt);
  EXPECT_EQ(backend->requests("/referral/deferred").size(), 1u);
}

TEST_F(ReferralLinksTest, ThreeFailedStartsUseTheAttemptsAndTheFourthAsksNothing) {
  backend->on("POST", "/referral/deferred", FakeResponse::refusal(503, "busy"));
  // Each call stands for one start of the app. A 503 is no answer, so each start uses up one
  // attempt and the check stays open.
  for (int start = 0; start < 3; ++start) EXPECT_EQ(match(), std::nullopt);
  EXPECT_EQ(backend->requests("/referral/deferred").size(), 3u);
  // The third failure does not close the check yet; the fourth call finds the attempts used up,
  // sends nothing and sets the flag.
  EXPECT_EQ(prefs().getBool(kReferralDeferredCheckedKey), std::nullopt);
  EXPECT_EQ(match(), std::nullopt);
  EXPECT_EQ(backend->requests("/referral/deferred").size(), 3u);
  EXPECT_EQ(prefs().getBool(kReferralDeferredCheckedKey), true);
}

TEST_F(ReferralLinksTest, AMatchKeepsItsCodePlanAndPromoButNoPercentOutOfRange) {
  // The code goes through the same clean-up as one from a link: " abcd-23 " is stored as ABCD23.
  // The percent of 150 is out of range and is dropped alone, while the promo code next to it is
  // kept.
  backend->on("POST", "/referral/deferred",
              FakeResponse::success({{"matched", true},
                                     {"code", " abcd-23 "},
                                     {"plan", "Choice"},
                                     {"promo", {{"code", "spring25"}, {"percent", 150}}}}));
  EXPECT_EQ(match(), ReferralDeferredStatus::matched);
  EXPECT_EQ(prefs().getString(kReferralPendingCodeKey), "ABCD23");
  EXPECT_EQ(prefs().getString(kReferralPendingSourceKey), "deferred_match");
  EXPECT_EQ(prefs().getString(kReferralPendingPlanKey), "choice");
  EXPECT_EQ(prefs().getString(kPendingOrderPromoKey), "SPRING25");
  EXPECT_EQ(prefs().getInt(kReferralPendingPromoPercentKey), std::nullopt);
  EXPECT_EQ(prefs().getBool(kReferralDeferredCheckedKey), true);
}

TEST_F(ReferralLinksTest, ACodeALinkStoredDuringTheRequestStays) {
  backend->on("POST", "/referral/deferred",
              FakeResponse::success({{"matched", true}, {"code", "ABCD23"}})
                  .after(std::chrono::milliseconds(150)));
  Task<std::optional<ReferralDeferredStatus>> matching =
      ReferralLinks::instance().matchDeferredOnce(readyTask());
  ASSERT_TRUE(waitFor([&] { return !backend->requests("/referral/deferred").empty(); }));
  // Stored while the backend is still working on its answer, which the wait above makes sure of.
  await(ReferralLinks::instance().setPendingCode("WXYZ22", "link"));
  // The backend did report a match, but the user's own link wins. The result says unmatched
  // because nothing from the answer was stored.
  EXPECT_EQ(await(matching), ReferralDeferredStatus::unmatched);
  EXPECT_EQ(prefs().getString(kReferralPendingCodeKey), "WXYZ22");
  EXPECT_EQ(prefs().getString(kReferralPendingSourceKey), "link");
}

TEST(ReferralDeferredAnswers, AnswersReadLeniently) {
  // The reader does not check the code's form: "C0DE" is short and holds a 0, yet it passes here,
  // and the stricter check comes when a code is stored. A promo may be plain text or an object,
  // and a blank one counts as none.
  const auto matched = ReferralDeferredMatch::fromJson(
      {{"matched", true}, {"code", "C0DE"}, {"promo", "  "}, {"plan", "free"}});
  EXPECT_EQ(matched.status, ReferralDeferredStatus::matched);
  EXPECT_EQ(matched.promoCode, std::nullopt);
  EXPECT_EQ(matched.plan, "free");
  // A percent sent as text must be a plain decimal number, so "0x1" gives none while "40" below
  // gives 40.
  const auto percent = ReferralDeferredMatch::fromJson(
      {{"matched", true}, {"code", "X"}, {"promo", {{"code", "A"}, {"percent", "0x1"}}}});
  EXPECT_EQ(percent.promoPercent, std::nullopt);
  const auto text = ReferralDeferredMatch::fromJson(
      {{"matched", true}, {"code", "X"}, {"promo", {{"code", "A"}, {"percent", "40"}}}});
  EXPECT_EQ(text.promoPercent, 40);
  // Matched has to be the boolean true; the text "true" does not count, even with a code beside
  // it.
  const auto unmatched =
      ReferralDeferredMatch::fromJson({{"matched", "true"}, {"code", "X"}, {"reason", "none"}});
  EXPECT_EQ(unmatched.status, ReferralDeferredStatus::unmatched);
  EXPECT_EQ(unmatched.reason, "none");
  // An answer that is not even an object reads as unmatched instead of throwing.
  EXPECT_EQ(ReferralDeferredMatch::fromJson(json::array()).status,
            ReferralDeferredStatus::unmatched);
}

}  // namespace
}  // namespace quelvo::testing
