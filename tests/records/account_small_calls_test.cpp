/*
 * Runs the smaller account calls against the fake backend: suspended services, pending orders, the
 * gateway trial offer and pending login approvals, plus the port choice of KestrixApi, which works
 * on in-memory maps without a request. The calls share the token, the refresh and the account
 * revision of the fixture, and the tests steer these to show when a request is sent, repeated or
 * dropped. They differ in how they report failure: some answer an empty optional, others a result
 * with a code and message.
 */
#include "account_calls_fixture.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/device_approval_api.h"
#include "services/my_api/gateway_trial_offer_api.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/pending_orders_api.h"
#include "services/my_api/suspended_services_api.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;
using nlohmann::json;

using SmallCallsTest = testing::AccountCallsTest;

TEST_F(SmallCallsTest, SuspendedServicesAnswerTheListOrNothing) {
  // The middle entry is a plain string and is skipped, so three entries give a list of two.
  backend->on("GET", "/services/suspended",
              FakeResponse::success(
                  json::array({{{"id", 5}, {"renewal_action", "restoring"}, {"can_delete", true}},
                               "x",
                               {{"id", "6"}, {"service_tier", "Shared"}}})));
  const auto list = await(SuspendedServicesApi::getSuspendedServices());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, "5");
  // The server sent can_delete as true, but a service being restored may not be deleted, so the
  // renewal action overrides the flag. The second entry has no flag at all and counts as
  // deletable.
  EXPECT_FALSE((*list)[0].canDelete);
  EXPECT_TRUE((*list)[0].restoring());
  EXPECT_EQ((*list)[1].tier, "shared");
  EXPECT_TRUE((*list)[1].canDelete);

  // An error status, data that is an object instead of a list, and an HTTP 500 all give an empty
  // optional. A caller can thus tell "could not be read" from "nothing is suspended".
  for (const auto& answer :
       {FakeResponse::json(200, {{"status", "error"}, {"data", json::array()}}),
        FakeResponse::success(json::object()), FakeResponse::refusal(500, "down")}) {
    backend->on("GET", "/services/suspended", answer);
    EXPECT_FALSE(await(SuspendedServicesApi::getSuspendedServices()));
  }
  EXPECT_FALSE(await(SuspendedServicesApi::getSuspendedServices(
      {.isCurrent = [] { return std::optional<bool>(false); }})));
}

TEST_F(SmallCallsTest, PendingOrdersAreOwnedByTheExpectedRevision) {
  const auto revision = MyAPI::accountRevision().value();
  // Makes the revision read just before it stale. The call must notice this before sending, which
  // the empty request list then confirms.
  MyAPI::_raiseAccountRevision();
  const auto stale =
      await(PendingOrdersApi::getPendingOrders({.expectedAccountRevision = revision}));
  EXPECT_EQ(stale.code(), "account_superseded");
  EXPECT_TRUE(backend->requests("/orders/pending").empty());

  // The number 7 in the list is skipped. In the order beside it the numeric id becomes the text
  // "9", the text "6" becomes the number 6, and the tier is trimmed.
  backend->on("GET", "/orders/pending",
              FakeResponse::success(json::array(
                  {{{"invoice_id", 9}, {"term_months", "6"}, {"vpn_tier", " shared "}}, 7})));
  const auto orders = await(PendingOrdersApi::getPendingOrders({.lang = "pt BR&x"}));
  ASSERT_TRUE(orders.isSuccess());
  ASSERT_EQ(orders.value()->size(), 1u);
  EXPECT_EQ(orders.value()->at(0).invoiceId, "9");
  EXPECT_EQ(orders.value()->at(0).termMonths, 6);
  EXPECT_EQ(orders.value()->at(0).vpnTier, "shared");
  // The space and the ampersand must be encoded in the query. Unencoded, the "&x" would start a
  // second parameter and the backend would see a shorter value.
  EXPECT_EQ(backend->requests("/orders/pending").at(0).param("lang"), "pt BR&x");

  // A success without data means no orders here, unlike the account info call, which treats the
  // same envelope as a failure.
  backend->on("GET", "/orders/pending", FakeResponse::json(200, {{"status", "success"}}));
  const auto empty = await(PendingOrdersApi::getPendingOrders());
  ASSERT_TRUE(empty.isSuccess());
  EXPECT_TRUE(empty.value()->empty());

  backend->on("GET", "/orders/pending",
              FakeResponse::json(200, {{"status", "error"}, {"message", "later"}}));
  EXPECT_EQ(await(PendingOrdersApi::getPendingOrders()).message()->describe(), "later");
  // Valid JSON that is no envelope carries no message of its own, so the general one is used.
  backend->on("GET", "/orders/pending", FakeResponse::text(200, "[1]", "application/json"));
  EXPECT_EQ(await(PendingOrdersApi::getPendingOrders()).message()->describe(), "unexpected_error");
}

TEST_F(SmallCallsTest, PendingOrdersRefreshOnceUnlessTold) {
  // Accepts the second token alone. The fixture starts with the first and its refresh installs the
  // second, so success here proves that the call refreshed and then sent again.
  backend->on("GET", "/orders/pending", [](const FakeRequest& r) {
    return r.bearer() == testing::kTokenB ? FakeResponse::success(json::array())
                                          : FakeResponse::refusal(401, "expired");
  });
  // With retryAuth off, the 401 comes back as the standard message for that code and the refresh
  // counter stays at 0.
  const auto noRetry = await(PendingOrdersApi::getPendingOrders({.retryAuth = false}));
  EXPECT_FALSE(noRetry.isSuccess());
  EXPECT_EQ(noRetry.message(), MyAPI::_getErrorMessage(401));
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(await(PendingOrdersApi::getPendingOrders()).isSuccess());
  EXPECT_EQ(refreshes, 1);
  refreshWorks = false;
  // The refresh above left the accepted token in place, so the first one has to be put back;
  // otherwise the next call would succeed and the refused refresh would not be reached.
  MyAPI::_setAccessToken(testing::kTokenA);
  EXPECT_EQ(await(PendingOrdersApi::getPendingOrders()).message()->describe(), "refresh refused");
}

TEST_F(SmallCallsTest, TheGatewayTrialOfferSendsOnlyKnownTermsAndConfirmsItsOwner) {
  backend->on(
      "GET", "/subscriptions/recurring/trial",
      FakeResponse::success(
          {{"eligible", true}, {"price", "1.00"}, {"client_id", "acc-1"}, {"offer_window", "0"}}));
  // One month is not a term the server is asked about, so the request goes out without
  // term_months, while 6 further down is sent. The answer names no number of days, and the offer
  // falls back to 7.
  const auto offer = await(GatewayTrialOfferApi::gatewayTrialOffer(1));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->price, "1.00");
  EXPECT_EQ(offer->days, 7);
  EXPECT_FALSE(offer->offerWindow);
  EXPECT_FALSE(backend->requests("/subscriptions/recurring/trial").at(0).param("term_months"));
  // The owner comes from the client_id of the answer and is kept apart from the offer. It is valid
  // for the revision it was confirmed under.
  EXPECT_EQ(GatewayTrialOfferApi::trialOfferOwner()->clientId, "acc-1");
  EXPECT_TRUE(await(GatewayTrialOfferApi::gatewayTrialOffer(6)));
  EXPECT_EQ(backend->requests("/subscriptions/recurring/trial").at(1).param("term_months"), "6");
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(GatewayTrialOfferApi::trialOfferOwner());  // it belonged to the previous revision
}

TEST_F(SmallCallsTest, AnAccountSwitchDuringTheTrialOfferAnswersNothingAndKeepsNoOwner) {
  backend->on("GET", "/subscriptions/recurring/trial",
              FakeResponse::success({{"eligible", true}, {"price", "1.00"}, {"client_id", "acc-1"}})
                  .after(300ms));
  auto call = GatewayTrialOfferApi::gatewayTrialOffer(12);
  // The switch must fall between sending and answering, so the test waits for the request before
  // it raises the revision.
  ASSERT_TRUE(arrived("/subscriptions/recurring/trial"));
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(await(call));
  EXPECT_FALSE(GatewayTrialOfferApi::trialOfferOwner());
  // Without a token the call gives nothing and sends nothing; the one request counted is that of
  // the superseded call.
  MyAPI::_setAccessToken(std::nullopt);
  EXPECT_FALSE(await(GatewayTrialOfferApi::gatewayTrialOffer(12)));
  EXPECT_EQ(backend->requests("/subscriptions/recurring/trial").size(), 1u);
  // A price alone makes no offer: with eligible false the result is empty.
  backend->on("GET", "/subscriptions/recurring/trial",
              FakeResponse::success({{"eligible", false}, {"price", "1"}}));
  MyAPI::_setAccessToken(testing::kTokenA);
  EXPECT_FALSE(await(GatewayTrialOfferApi::gatewayTrialOffer(3)));
}

TEST_F(SmallCallsTest, LoginApprovalsListTheCodesWaitingForThisDevice) {
  // Gives the call a fixed device id, which the sent header is checked against later.
  ActiveServicesApi::servicesHooks().deviceId = [] { return readyTask(std::string("dev-1")); };
  // Refuses the first token, so the list is reached on the second attempt after a refresh. Entries
  // without a code, with a null code or that are no object are skipped, and the numeric code 77
  // becomes text.
  backend->on("GET", "/login-approval/pending", [](const FakeRequest& r) {
    if (r.bearer() != testing::kTokenB) return FakeResponse::refusal(401, "expired");
    return FakeResponse::success(
        {{"requests",
          json::array(
              {{{"code", "AB12"}}, {{"other", 1}}, "x", {{"code", nullptr}}, {{"code", 77}}})}});
  });
  const auto codes = await(DeviceApprovalApi::loginApprovalPending());
  ASSERT_TRUE(codes.isSuccess());
  EXPECT_EQ(*codes.value(), (std::vector<std::string>{"AB12", "77"}));
  EXPECT_EQ(refreshes, 1);
  const auto sent = backend->requests("/login-approval/pending");
  ASSERT_EQ(sent.size(), 2u);
  // Looks at the repeated request, because the device header must survive the retry and not just
  // appear on the first attempt.
  EXPECT_EQ(sent[1].header("X-Device-ID"), "dev-1");
  EXPECT_TRUE(DeviceApprovalApi::_pendingCodes(json::object()).empty());

  backend->on("GET", "/login-approval/pending", FakeResponse::refusal(409, "busy"));
  EXPECT_EQ(await(DeviceApprovalApi::loginApprovalPending()).message()->describe(), "busy");
}

TEST_F(SmallCallsTest, PremiumPortChoiceFollowsTheKeyThenTheSharedKeys) {
  // These are references to the maps the lookups read, so the changes made further down take
  // effect on the next call.
  auto& overrides = KestrixApi::_kestrixPortOverrides();
  auto& only22 = KestrixApi::_kestrixOnlyPort22();
  overrides = {{"7", "443"}, {"free", "8443"}, {"free:nl", "2053"}};
  only22 = {{"free", true}, {"free:nl", false}};
  struct Case {
    std::string key;
    bool only22;
    std::optional<std::string> port;
  };
  // An entry under the exact key wins; a "free:" key without its own falls back to "free". So
  // "free:de" inherits the port 22 restriction, and that hides the 8443 set for "free". "free:nl"
  // has its own false and its own port, giving 2053. The key " 7 " is trimmed first.
  const Case cases[] = {
      {" 7 ", false, "443"},      {"8", false, std::nullopt}, {"free:de", true, std::nullopt},
      {"free:nl", false, "2053"}, {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrixApi::isKestrixOnlyPort22(c.key), c.only22) << c.key;
    EXPECT_EQ(KestrixApi::getKestrixPortOverride(c.key), c.port) << c.key;
  }
  // The empty key is the shared entry for services that are not free. It now restricts "8", which
  // has no entry, and also "7", whose override 443 is suppressed in turn.
  only22[""] = true;
  EXPECT_TRUE(KestrixApi::isKestrixOnlyPort22("8"));
  EXPECT_FALSE(KestrixApi::getKestrixPortOverride("7"));
  // An explicit false is an answer, not a gap: it beats the shared true and brings the override
  // back.
  only22["7"] = false;
  EXPECT_EQ(KestrixApi::getKestrixPortOverride("7"), "443");
}

}  // namespace
}  // namespace quelvo
