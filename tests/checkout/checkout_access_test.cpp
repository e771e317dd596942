// The payment route, gateway access with the checkout country, and the trial-at-checkout answer
// per account revision, against the fake backend on the fake clock.
#include <gtest/gtest.h>

#include "records/account_calls_fixture.h"
#include "services/checkout/checkout_install.h"
#include "services/checkout/checkout_open_policy.h"
#include "services/checkout/checkout_route.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/my_api/account_info_api.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

TEST(CheckoutRouteTest, FirstMatchingRowDecides) {
  using enum CheckoutReason;
  // Each row varies what decides the route. Sideload reaches the gateway only together with the
  // play platform. For an unknown channel, nothing leaves the store until allowed is true, even
  // with both flags set. After that the second flag outranks the first: {true, true} gives
  // storeUnresponsive, {true, false} gives storeCatalogFailed, and no flags at all gives
  // serverFlag.
  const struct {
    InstallChannel channel;
    bool allowed;
    StorePlatform platform;
    CheckoutStoreFlags flags;
    CheckoutDecision decision;
  } rows[] = {
      {InstallChannel::developerId,
       false,
       StorePlatform::other,
       {},
       {CheckoutRoute::gateway, storeless}},
      {InstallChannel::sideload,
       false,
       StorePlatform::play,
       {},
       {CheckoutRoute::gateway, sideload}},
      {InstallChannel::sideload, false, StorePlatform::other, {}, {CheckoutRoute::store, store}},
      {InstallChannel::unknown,
       false,
       StorePlatform::other,
       {true, true},
       {CheckoutRoute::store, store}},
      {InstallChannel::unknown,
       true,
       StorePlatform::other,
       {true, true},
       {CheckoutRoute::gateway, storeUnresponsive}},
      {InstallChannel::unknown,
       true,
       StorePlatform::other,
       {true, false},
       {CheckoutRoute::gateway, storeCatalogFailed}},
      {InstallChannel::unknown,
       true,
       StorePlatform::other,
       {},
       {CheckoutRoute::gateway, serverFlag}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    EXPECT_EQ(resolveCheckoutRoute(row.channel, row.allowed, row.platform, row.flags), row.decision)
        << "row " << i;
  }
  // The storeless decision is reported simply as "gateway", without its reason.
  EXPECT_EQ((CheckoutDecision{CheckoutRoute::store, store}).analyticsValue(), "store");
  EXPECT_EQ((CheckoutDecision{CheckoutRoute::gateway, storeless}).analyticsValue(), "gateway");
  EXPECT_EQ(checkoutReasonName(storeCatalogFailed), "store_catalog_failed");
  EXPECT_EQ(checkoutReasonName(serverFlag), "server_flag");
  EXPECT_EQ(checkoutReasonName(storeUnresponsive), "store_unresponsive");
}

class GatewayAccessTest : public AccountCallsTest {
 protected:
  // The trial answer and the checkout policy are static state shared by the whole process, so they
  // are reset before each test as well as after it. installCheckout comes last, on clean state,
  // and the tests below expect the account switch hooks to be set by then.
  void SetUp() override {
    AccountCallsTest::SetUp();
    TrialAtCheckout::resetForTest();
    CheckoutOpenPolicy::resetForTest();
    installCheckout();
  }
  void TearDown() override {
    TrialAtCheckout::resetForTest();
    CheckoutOpenPolicy::resetForTest();
    AccountCallsTest::TearDown();
  }
  // Read anew on each call, because _raiseAccountRevision changes it in the middle of a test.
  static int64_t revision() { return MyAPI::accountRevision().value(); }
};

TEST_F(GatewayAccessTest, AllowedAnswersAtOnceWithoutARequest) {
  // Neither call is awaited and the clock is not moved: both tasks must be done on return, with
  // nothing sent to the backend.
  auto allowed = GatewayCheckoutAccess::allowed();
  ASSERT_TRUE(allowed.done());
  EXPECT_TRUE(allowed.get());
  auto broken = GatewayCheckoutAccess::reportBrokenStore(true);
  ASSERT_TRUE(broken.done());
  EXPECT_EQ(broken.get(), std::nullopt);
  EXPECT_TRUE(backend->requests().empty());
}

TEST_F(GatewayAccessTest, ContextReadsTheCheckoutCountryAndReason) {
  // The country is trimmed and put in upper case, so " ru " becomes "RU". The reason
  // store_catalog_failed sets the last field of the context.
  backend->on("GET", "/account/info",
              FakeResponse::success({{"email", "a@b.cd"},
                                     {"checkout_country", " ru "},
                                     {"checkout_reason", "store_catalog_failed"}}));
  EXPECT_EQ(await(GatewayCheckoutAccess::context()), (GatewayAccessContext{true, "RU", true}));
  ASSERT_EQ(backend->requests("/account/info").size(), 1u);

  // An error status inside an HTTP 200 answer does not block access: the context falls back to an
  // empty country and false.
  backend->on("GET", "/account/info", FakeResponse::json(200, {{"status", "error"}}));
  EXPECT_EQ(await(GatewayCheckoutAccess::context()), (GatewayAccessContext{true, "", false}));
}

TEST_F(GatewayAccessTest, ALateAccountAnswerGivesUpAtSixSeconds) {
  backend->on("GET", "/account/info", FakeResponse::hang());
  auto context = GatewayCheckoutAccess::context();
  // The request has to reach the backend before time moves, so that the steps below measure the
  // wait for its answer.
  ASSERT_TRUE(arrived("/account/info"));
  // 5900 ms leaves the task open and 100 ms more reaches the 6000 ms limit. The result is the same
  // fallback as for an error answer, so a silent backend delays checkout but does not stop it.
  clock.advance(std::chrono::milliseconds(5900));
  EXPECT_FALSE(context.done());
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(await(context), (GatewayAccessContext{true, "", false}));
}

TEST_F(GatewayAccessTest, TrialAnswerCountsOnlyChangesOfTheCurrentRevision) {
  // The hook is called directly with an answer and the revision it belongs to, which lets the test
  // deliver answers out of date.
  const auto& hook = AccountInfoApi::switchHooks().trialAtCheckout;
  ASSERT_TRUE(hook);
  const int64_t r = revision();
  // With no answer yet the trial counts as allowed, and known() is what tells this default from a
  // real yes.
  EXPECT_TRUE(TrialAtCheckout::allowed());
  EXPECT_FALSE(TrialAtCheckout::known());

  // The first answer differs from the default and counts as a change. The counter then goes 1, 1
  // for the repeat, 2 for true, 2 for the stale answer and 3 for the last false.
  hook(false, r);
  EXPECT_FALSE(TrialAtCheckout::allowed());
  EXPECT_TRUE(TrialAtCheckout::known());
  EXPECT_EQ(TrialAtCheckout::changes.value(), 1);
  hook(false, r);
  EXPECT_EQ(TrialAtCheckout::changes.value(), 1) << "the same answer again";
  hook(true, r);
  EXPECT_TRUE(TrialAtCheckout::allowed());
  EXPECT_EQ(TrialAtCheckout::changes.value(), 2);
  hook(false, r - 1);
  EXPECT_TRUE(TrialAtCheckout::allowed()) << "an older revision's answer is dropped";
  EXPECT_EQ(TrialAtCheckout::changes.value(), 2);

  hook(false, r);
  EXPECT_EQ(TrialAtCheckout::changes.value(), 3);
  // The last stored answer is false, so the return to true shows that it is ignored once its
  // revision is no longer current.
  MyAPI::_raiseAccountRevision();
  EXPECT_TRUE(TrialAtCheckout::allowed()) << "the stored answer is another account's";
  EXPECT_FALSE(TrialAtCheckout::known());
  EXPECT_EQ(TrialAtCheckout::changes.value(), 3) << "the switch itself counts nothing";
  // Completes at once, although nothing is known for the new revision.
  EXPECT_TRUE(TrialAtCheckout::ensureKnown().done());
}

TEST_F(GatewayAccessTest, TheSbpDefaultKeepsOnlyTheCurrentRevisionsSwitch) {
  const auto& hook = AccountInfoApi::switchHooks().ruSbpV1Default;
  ASSERT_TRUE(hook) << "installed as the receiver of the account switch";
  const int64_t r = revision();
  EXPECT_TRUE(CheckoutOpenPolicy::ruSbpV1Default());
  // Sent before any valid switch, so a stale false would show at once against the default of true.
  hook(false, r - 1);
  EXPECT_TRUE(CheckoutOpenPolicy::ruSbpV1Default()) << "an older revision's switch is dropped";
  hook(false, r);
  EXPECT_FALSE(CheckoutOpenPolicy::ruSbpV1Default());
  MyAPI::_raiseAccountRevision();
  EXPECT_TRUE(CheckoutOpenPolicy::ruSbpV1Default()) << "the stored switch is another account's";

  // Takes the whole path this time: the context request reads the account information, which
  // passes the switch on under the revision raised above.
  backend->on("GET", "/account/info",
              FakeResponse::success({{"email", "a@b.cd"}, {"ru_sbp_v1_default", false}}));
  await(GatewayCheckoutAccess::context());
  EXPECT_FALSE(CheckoutOpenPolicy::ruSbpV1Default()) << "the account information records it";
}

TEST_F(GatewayAccessTest, TheAccountInformationRecordsTheTrialAnswer) {
  backend->on("GET", "/account/info",
              FakeResponse::success({{"email", "a@b.cd"}, {"trial_at_checkout", "0"}}));
  // The answer carries no country, which reads as empty. The trial switch arrives as the text "0"
  // and must count as false, giving exactly one change.
  EXPECT_EQ(await(GatewayCheckoutAccess::context()).checkoutCountry, "");
  EXPECT_FALSE(TrialAtCheckout::allowed());
  EXPECT_EQ(TrialAtCheckout::changes.value(), 1);
}

}  // namespace
}  // namespace quelvo::testing
