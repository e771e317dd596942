// Loading the gateway trial offer for checkout and for the home window: what is asked, what the
// account's switches and a slow account answer do, the deferral, and the home seam's JSON form.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "foundation/scheduler.h"
#include "pages/home/view/trial_welcome.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "services/trial_welcome.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// {"client_id":"acc-1"} and {"client_id":"acc-2"}, unsigned.
const std::string kTrialTokenOne = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";
const std::string kTrialTokenTwo = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMiJ9.a";
// Both loaders ask this one path; offerRequests counts on it, so a request here stands for one
// loader having gone as far as the gateway.
constexpr const char* kTrialPath = "/subscriptions/recurring/trial";

// Price and currency travel as separate texts; the offer joins them, so "4.99" and "USD" read back
// as "4.99 USD".
json trialGatewayOffer() {
  return {{"eligible", true},
          {"price", "4.99"},
          {"currency", "USD"},
          {"months", 1},
          {"first_charge", "2027-01-07"},
          {"client_id", "acc-1"}};
}

// Each test starts signed in with an eligible gateway offer registered. The account's answer is
// left to the test, because that is what the loaders' choices turn on.
class TrialOfferLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    TrialWelcome::resetForTest();
    // The supplied function always returns 0.5, so whatever the backoff derives from it is the
    // same on every run.
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    // The base is looked up through the fixture at call time, so backend must exist for as long as
    // requests can start.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(kTrialTokenOne);
    backend->on("GET", kTrialPath, FakeResponse::success(trialGatewayOffer()));
  }
  void TearDown() override {
    // The endpoint hook set in SetUp still dereferences backend, so no request may be started
    // after this line.
    backend.reset();
    resetAccountCallsForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    TrialWelcome::resetForTest();
  }
  // Registering the path again changes what later loads receive, which lets one test walk through
  // several account states.
  void accountAnswers(json info) {
    backend->on("GET", "/account/info", FakeResponse::success(info));
  }
  // Runs the main loop but does not move the fake clock, so a load waiting on a timer has to be
  // released by the test first.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    return task.get();
  }
  // The count runs from the start of the fixture and is not cleared between loads, so tests
  // compare it with an earlier reading.
  size_t offerRequests() const { return backend->requests(kTrialPath).size(); }

  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(TrialOfferLoading, SignedOutAsksNothing) {
  MyAPI::_setAccessToken(std::nullopt);
  // An answer is ready on purpose: the empty request list then shows that nothing was asked, not
  // that asking failed.
  accountAnswers({{"email", "a@b.c"}});
  EXPECT_FALSE(await(TrialWelcome::loadOffer()));
  EXPECT_FALSE(await(TrialWelcome::loadWindowOffer()));
  EXPECT_TRUE(backend->requests("/account/info").empty());
  EXPECT_EQ(offerRequests(), 0u);
}

TEST_F(TrialOfferLoading, TheAccountSwitchesDecideWhichLoaderAsks) {
  // trial_offer_window stops only the window's loader, while trial_at_checkout stops both. A
  // switch missing from the account's answer counts as on.
  struct Case {
    const char* name;
    json info;
    bool checkout, window;
  } cases[] = {
      {"both on by default", {{"email", "a@b.c"}}, true, true},
      {"window off", {{"email", "a@b.c"}, {"trial_offer_window", false}}, true, false},
      {"checkout off", {{"email", "a@b.c"}, {"trial_at_checkout", false}}, false, false},
  };
  for (const auto& c : cases) {
    accountAnswers(c.info);
    size_t before = offerRequests();
    EXPECT_EQ(await(TrialWelcome::loadOffer()).has_value(), c.checkout) << c.name;
    // In the "window off" row this count rises by one for checkout and the window's count below
    // stays put; a switched-off loader must not even ask.
    EXPECT_EQ(offerRequests(), before + (c.checkout ? 1 : 0)) << c.name;
    before = offerRequests();
    EXPECT_EQ(await(TrialWelcome::loadWindowOffer()).has_value(), c.window) << c.name;
    EXPECT_EQ(offerRequests(), before + (c.window ? 1 : 0)) << c.name;
  }
}

TEST_F(TrialOfferLoading, TheCountryIsTrimmedAndUpperCasedAndOnlyCheckoutPassesATerm) {
  // The country has blanks on both sides and is in lower case, so " ir " has to become "IR" before
  // the crypto-only test can match it.
  accountAnswers({{"email", "a@b.c"}, {"checkout_country", " ir "}});
  const auto offer = await(TrialWelcome::loadOffer(6));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->checkoutCountry(), "IR");
  EXPECT_TRUE(offer->cryptoOnly());
  EXPECT_EQ(offer->price(), "4.99 USD");
  ASSERT_TRUE(await(TrialWelcome::loadWindowOffer()));
  // Requests come back in the order they were sent: checkout's is first and the window's second.
  const auto sent = backend->requests(kTrialPath);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].param("term_months"), "6");
  EXPECT_FALSE(sent[1].param("term_months"));
}

TEST_F(TrialOfferLoading, NoOfferFromTheGatewayIsNone) {
  accountAnswers({{"email", "a@b.c"}});
  // A price does not make an offer when eligible is false, and a refused request ends as no offer
  // instead of an error.
  for (const auto& answer : {FakeResponse::success({{"eligible", false}, {"price", "4.99"}}),
                             FakeResponse::refusal(500, "down")}) {
    backend->on("GET", kTrialPath, answer);
    EXPECT_FALSE(await(TrialWelcome::loadWindowOffer()));
  }
}

TEST_F(TrialOfferLoading, ASlowOrFailedAccountStillAsksForTheOfferWithoutACountry) {
  backend->on("GET", "/account/info", FakeResponse::hang());
  auto loading = TrialWelcome::loadWindowOffer();
  // The request has to be out before the clock moves, so that the steps below are measured against
  // a load already waiting on the account.
  ASSERT_TRUE(runMainLoopUntil([&] { return !backend->requests("/account/info").empty(); }));
  // One millisecond short of the limit; the next single millisecond completes it, which pins the
  // exact length of the wait.
  clock.advance(kTrialWelcomeAccountWait - std::chrono::milliseconds(1));
  EXPECT_EQ(offerRequests(), 0u);  // only the wait's end lets it go on
  clock.advance(std::chrono::milliseconds(1));
  const auto offer = await(loading);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->checkoutCountry(), "");
  EXPECT_FALSE(offer->cryptoOnly());

  // A refusal is an answer, so this load finishes without any advance of the clock, again with an
  // empty country.
  backend->on("GET", "/account/info", FakeResponse::refusal(500, "down"));
  const auto failed = await(TrialWelcome::loadOffer());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->checkoutCountry(), "");
}

TEST_F(TrialOfferLoading, TheDeferralHoldsOnlyForTheRevisionItWasMadeIn) {
  EXPECT_FALSE(TrialWelcome::deferred());
  TrialWelcome::markDeferred();
  EXPECT_TRUE(TrialWelcome::deferred());
  // Another account signs in: the revision moves on.
  MyAPI::_setAccessToken(kTrialTokenTwo);
  // The revision is raised explicitly after the token changes. A deferral is tied to the revision,
  // so the new account starts undeferred and can make its own.
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(TrialWelcome::deferred());
  TrialWelcome::markDeferred();
  EXPECT_TRUE(TrialWelcome::deferred());
}

TEST_F(TrialOfferLoading, TheHomeSeamsJsonReadsBackToTheSameOfferAndTakesOver) {
  accountAnswers({{"email", "a@b.c"}, {"checkout_country", " ir "}});
  const auto offer = await(TrialWelcome::loadWindowOffer());
  ASSERT_TRUE(offer);
  // The JSON carries the country already normalised, so reading it back has nothing left to trim.
  const json kept = trialOfferJson(*offer);
  EXPECT_EQ(kept.value("eligible", false), true);
  EXPECT_EQ(kept.value("checkout_country", ""), "IR");
  const auto back = trialOfferFromJson(kept);
  ASSERT_TRUE(back);
  // Dereferenced on both sides to compare the contents; the read-back offer need not be the same
  // object.
  EXPECT_EQ(*back->offer(), *offer->offer());
  EXPECT_EQ(back->checkoutCountry(), "IR");
  EXPECT_EQ(back->fingerprint(), offer->fingerprint());

  // The welcome takes over here with a signed-in account, services that have finished loading and
  // turned out empty, and a readable offer.
  TrialWelcomeFacts facts;
  facts.signedIn = true;
  facts.servicesLoading = false;
  facts.servicesEmpty = true;
  facts.offer = kept;
  EXPECT_TRUE(trialWelcomeTakesOver(facts));
  // Neither a value that is not an object nor an object that has only eligible is enough to build
  // an offer.
  EXPECT_FALSE(trialOfferFromJson(json::array({1})));
  EXPECT_FALSE(trialOfferFromJson({{"eligible", true}}));
}

}  // namespace
}  // namespace quelvo
