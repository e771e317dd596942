// The demo account's renewal, entry city, IP family, catalogue and protocol calls against
// quelvo-sim, through the desktop's own pipeline.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "services/my_api/renewal_checkout_api.h"
#include "services/my_api/service_api.h"
#include "services/my_api/suspended_services_api.h"
#include "support/curl_visit.h"
#include "support/simulator_process.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// GoogleTest builds a new fixture object for each test, so each has its own simulator member.
// Changes such as a cancelled subscription or a paid renewal therefore don't carry over, and the
// second test can't rely on the first.
class SimulatorRenewal : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    PackageListApi::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  // Clears the process-wide state while sim is still alive, because the address hook set in SetUp
  // reads it through this fixture.
  void TearDown() override {
    PackageListApi::resetForTest();
    resetAccountCallsForTest();
    MyAPI::resetForTest();
  }

  // Turns an asynchronous call into a plain one by running the main loop until the task is done.
  // The check is an EXPECT because the ASSERT macros can't be used in a function that returns a
  // value.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    return task.get();
  }

  // The desktop's sign-in, reduced to the access token.
  void signIn() {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent = MyAPI::_client().request(
        sim.desktopBase() + "/sign-in", options,
        RequestBody::ofJson({{"email", "demo@quelvovpn.test"}, {"password", "demo1234"}}));
    const HttpResponse reply = await(sent);
    const json& body = reply.data();
    // A reply without a data object gives an empty token instead of a JSON exception, so the
    // assertion below fails with the reply's text in its message.
    const std::string token = body.is_object() && body.contains("data") && body["data"].is_object()
                                  ? body["data"].value("token", "")
                                  : "";
    ASSERT_FALSE(token.empty()) << reply.bodyText();
    MyAPI::_setAccessToken(token);
  }
  // Captured anew at each use, so a scope taken after signIn belongs to the signed-in account.
  AccountRequestScope scope() { return MyAPI::captureAccountRequestScope(); }

  // Members are built in this order and destroyed in reverse, so the fake scheduler is in place
  // before the simulator starts and outlasts it.
  ScopedFakeScheduler clock;
  testing::SimulatorProcess sim;
};

TEST_F(SimulatorRenewal, TheDemoAccountRenewsAndChangesItsEntryCity) {
  // This call and the catalogue call run before signIn, which shows that both answer without an
  // access token.
  const auto anonymous = await(PackageListApi::getFullPackageList());
  ASSERT_TRUE(anonymous.isSuccess());
  EXPECT_FALSE(anonymous.value()->empty());
  const auto catalogue = await(ServiceApi::getProtocolCatalog());
  ASSERT_TRUE(catalogue.isSuccess());
  EXPECT_EQ(catalogue.value()->defaultProtocolId, "wireguard");

  signIn();
  const auto info = await(ServiceApi::getServiceRenewalInfo("1487", scope(), {}));
  ASSERT_TRUE(info.isSuccess());
  EXPECT_EQ(info.value()->renewalAction, "pay");
  // A fatal check, because the next line indexes the second option.
  ASSERT_EQ(info.value()->options.size(), 2u);
  EXPECT_EQ(info.value()->options[1].months(), 12);
  ASSERT_TRUE(info.value()->subscribeOffer);
  ASSERT_EQ(info.value()->subscribeOffer->options.size(), 2u);
  EXPECT_EQ(info.value()->subscribeOffer->options[1].months(), 12);

  const auto& month = info.value()->options[0];
  // The expected total is the price just read for the same option, so the checkout agrees with the
  // quote and is accepted.
  const auto renewed = await(RenewalCheckoutApi::renewServiceCheckout(
      "1487", "card", scope(), {}, month.pricingId, {.expectedTotal = month.price}));
  ASSERT_TRUE(renewed.isSuccess());
  EXPECT_TRUE(renewed.value()->paymentUrl->starts_with("https://"));
  // The same option with a total of 1.00, which differs from the quoted price, is refused with
  // renewal_changed instead of being charged at another amount.
  const auto stale = await(RenewalCheckoutApi::renewServiceCheckout(
      "1487", "card", scope(), {}, month.pricingId, {.expectedTotal = "1.00"}));
  EXPECT_EQ(stale.code(), "renewal_changed");
  EXPECT_TRUE(await(RenewalCheckoutApi::subscribeServiceCheckout("1487", "paypal", scope(),
                                                                 month.price, {}, month.pricingId))
                  .isSuccess());

  const auto cities = await(ServiceApi::getServiceEntryCities("1486"));
  ASSERT_TRUE(cities.isSuccess());
  EXPECT_TRUE(cities.value()->paired);
  // The padded, upper-case code is accepted as it stands. This successful change also sets up the
  // next check: a second change straight after it, to ovb, is refused with a cooldown.
  EXPECT_TRUE(await(ServiceApi::changeServiceEntryCity("1486", " MOW ")).isSuccess());
  const auto again = await(ServiceApi::changeServiceEntryCity("1486", "ovb"));
  EXPECT_EQ(again.code(), "entry_city_cooldown");
  // The refusal carries a whole number as its details. The pointer is null when the details hold
  // another type, so it is checked before being read.
  ASSERT_NE(again.detailsAs<int64_t>(), nullptr);
  EXPECT_GT(*again.detailsAs<int64_t>(), 0);

  EXPECT_TRUE(await(ServiceApi::getIpFamily("1485")).isSuccess());
  // The first redeploy is accepted. The second, sent at once for the same service, has to be
  // turned down with the message about another running action.
  EXPECT_TRUE(await(ServiceApi::redeployService(scope(), {}, "1488")).isSuccess());
  EXPECT_EQ(await(ServiceApi::redeployService(scope(), {}, "1488")).message(),
            UserText::translated("restart_vpn_running_other_action"));
  const auto cancelled = await(ServiceApi::cancelSubscriptionService(1485));
  ASSERT_TRUE(cancelled.isSuccess());
  EXPECT_FALSE(cancelled.value()->empty());
  // Once the subscription is cancelled, the same service has to be renewed by hand, so its renewal
  // action reads pay.
  EXPECT_EQ(await(ServiceApi::getServiceRenewalInfo("1485", scope(), {})).value()->renewalAction,
            "pay");
  EXPECT_TRUE(await(PackageListApi::getFullPackageList()).isSuccess());
  // Peeking makes no request here; it finds the list that the call above has just stored.
  EXPECT_TRUE(PackageListApi::peekCachedFullPackageList());
}

TEST_F(SimulatorRenewal, ASuspendedServiceRenewsForATermAndIsListedActiveAgain) {
  signIn();
  const auto info = await(ServiceApi::getServiceRenewalInfo("1479", scope(), {}));
  ASSERT_TRUE(info.isSuccess());
  EXPECT_EQ(info.value()->status, "suspended");
  EXPECT_EQ(info.value()->renewalAction, "pay");
  // Guards the indexing below, up to the yearly option at index 2.
  ASSERT_EQ(info.value()->options.size(), 3u);
  EXPECT_EQ(info.value()->options[0].months(), 1);
  EXPECT_EQ(info.value()->options[1].months(), 3);
  EXPECT_EQ(info.value()->options[2].months(), 12);
  EXPECT_EQ(info.value()->options[0].currency, "USD");

  const auto& year = info.value()->options[2];
  const auto renewed = await(RenewalCheckoutApi::renewServiceCheckout(
      "1479", "card", scope(), {}, year.pricingId, {.expectedTotal = year.price}));
  ASSERT_TRUE(renewed.isSuccess());
  ASSERT_TRUE(renewed.value()->paymentUrl);
  // The checkout only hands back a payment address. Visiting it plays the customer's part, and the
  // checks below expect the service to be renewed afterwards, so this step must come before them.
  ASSERT_EQ(testing::curlVisit(*renewed.value()->paymentUrl, sim.env("QUELVO_EXTRA_ROOTS_FILE")),
            200);

  const auto suspended =
      await(SuspendedServicesApi::getSuspendedServices({.accountScope = scope()}));
  ASSERT_TRUE(suspended);
  // An empty list passes as well: what matters is that 1479 is no longer in it.
  for (const auto& s : *suspended) EXPECT_NE(s.id, "1479");
  const auto after = await(ServiceApi::getServiceRenewalInfo("1479", scope(), {}));
  ASSERT_TRUE(after.isSuccess());
  EXPECT_EQ(after.value()->status, "active");
  // Compares with the answer read before the payment, which is why info is kept and the service is
  // read again into a separate value.
  EXPECT_GT(after.value()->paidUntil, info.value()->paidUntil);
}

}  // namespace
}  // namespace quelvo
