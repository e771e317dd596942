// Renewal and automatic-renewal checkouts and the shared store quote against the fake backend.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account_calls_fixture.h"
#include "models/gateway_refusals.h"
#include "models/order_records.h"
#include "services/my_api/promo_api.h"
#include "services/my_api/renewal_checkout_api.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using nlohmann::json;
using testing::AccountCallsTest;

// The fake backend is keyed by these paths, and 1485 in the next one must match the service id
// that the calls pass.
constexpr const char* kRenew = "/orders/renew";
constexpr const char* kSubscribe = "/services/1485/subscribe";
// Quotes use this one path with both GET and POST, so tests on it register and count by method.
constexpr const char* kQuotes = "/shared-vpn/store-quotes";
// Has the grouping of a UUID, which the store subscription demands of the token; the same test
// sends "abc" to see it refused.
constexpr const char* kToken = "6f1c3a52-8e0b-4d7e-9a51-000000001485";

// Merges the given members over a minimal order. With none given the order is neither paid nor has
// a payment link, which the checkout refuses.
FakeResponse order(json members) {
  json data = {{"invoice_id", "2001"}, {"service_id", "1485"}};
  data.update(members);
  return FakeResponse::success(data);
}

// Wraps the asynchronous calls so that a test gets the finished result in one line. Each wrapper
// captures the account scope at the time of the call, so it belongs to the account state of that
// moment.
class RenewalCheckout : public AccountCallsTest {
 protected:
  AccountRequestScope scope() { return MyAPI::captureAccountRequestScope(); }
  // Service 1485 and the card method are fixed here; the gateway refusal test expects "card" to
  // come back in the failure details.
  DataOrFailure<OrderResponse> renew(RenewCheckoutArgs args = {}, std::string pricing = "p-12") {
    return await(RenewalCheckoutApi::renewServiceCheckout("1485", "card", scope(), {},
                                                          std::move(pricing), std::move(args)));
  }
  DataOrFailure<OrderResponse> subscribe() {
    return await(
        RenewalCheckoutApi::subscribeServiceCheckout("1485", "paypal", scope(), "4.99", {}, "p-1"));
  }
  DataOrFailure<SharedStoreQuote> quote(StoreQuoteRequest request) {
    return await(RenewalCheckoutApi::sharedStoreQuote(scope(), {}, std::move(request)));
  }
  // Needs at least one request already recorded for the path, since it takes the last element
  // without a check.
  std::string lastBody(const char* path) { return backend->requests(path).back().body; }
};

TEST_F(RenewalCheckout, TheRenewalBodyCarriesOnlyWhatWasGiven) {
  backend->on("POST", kRenew, order({{"payment_url", "https://pay/2001"}}));
  PromoQuote promo;
  promo.code = "DEMO10";
  promo.id = "q-1";
  // Bodies are compared as text, so the order of keys matters as well as their values. The pricing
  // id is left out of the bare body although one was passed, and an expected total is sent only
  // when the pricing id is not empty. A promo code takes the place of the expected total.
  struct Case {
    const char* name;
    RenewCheckoutArgs args;
    std::string pricing;
    const char* body;
  } cases[] = {
      {"bare", {}, "p-12", R"({"service_id":"1485","payment_method":"card"})"},
      {"expected total",
       {.expectedTotal = "4.99"},
       "p-12",
       R"({"service_id":"1485","payment_method":"card","pricing_id":"p-12","expected_total":"4.99"})"},
      {"expected total without pricing",
       {.expectedTotal = "4.99"},
       "",
       R"({"service_id":"1485","payment_method":"card","pricing_id":""})"},
      {"promo",
       {.expectedTotal = "4.99", .promoQuote = promo},
       "p-12",
       R"({"service_id":"1485","payment_method":"card","pricing_id":"p-12","promo_code":"DEMO10","promo_quote_id":"q-1"})"},
      {"referral",
       {.referralAmount = 2.5, .referralTotal = 2.49},
       "p-12",
       R"({"service_id":"1485","payment_method":"card","pricing_id":"p-12","use_referral_balance":true,"expected_referral_amount":2.5,"expected_checkout_total":2.49})"},
  };
  for (auto& c : cases) {
    // A failed call stops the test here, before a body from an earlier row could be compared.
    ASSERT_TRUE(renew(c.args, c.pricing).isSuccess()) << c.name;
    EXPECT_EQ(lastBody(kRenew), c.body) << c.name;
  }
  const auto sent = backend->requests(kRenew);
  EXPECT_FALSE(sent.back().header("Idempotency-Key"));
}

TEST_F(RenewalCheckout, AnUnpaidOrderNeedsAnHttpsPaymentLink) {
  // Either the order is already paid or its link is text starting with https in any letter case;
  // plain http, a number or nothing at all fails even though the server answered with success.
  struct Case {
    json members;
    bool succeeds;
  } cases[] = {
      {{{"payment_url", "https://pay/2001"}}, true},
      {{{"payment_url", "HTTPS://pay/2001"}}, true},
      {{{"paid", true}}, true},
      {{{"payment_url", "http://pay/2001"}}, false},
      {json::object(), false},
      {{{"payment_url", 5}}, false},
  };
  for (auto& c : cases) {
    // Registering the path again replaces the previous answer, so each row gets its own.
    backend->on("POST", kRenew, order(c.members));
    const auto result = renew();
    EXPECT_EQ(result.isSuccess(), c.succeeds) << c.members.dump();
    if (!c.succeeds) {
      EXPECT_EQ(result.message(), UserText::translated("renewal_load_error"));
    }
  }
  // A 200 answer without any order data ends in the same message as an unusable link.
  backend->on("POST", kRenew, FakeResponse::json(200, {{"status", "pending"}}));
  EXPECT_EQ(renew().message(), UserText::translated("renewal_load_error"));
}

TEST_F(RenewalCheckout, RenewalRefusalsFollowTheFailureTable) {
  // The wording is matched without regard to letter case, but only under status 409. The same
  // words with status 400 give the general payment error and no code.
  backend->on("POST", kRenew,
              FakeResponse::json(409, {{"message", "The Price Has Changed, sorry"}}));
  const auto changed = renew();
  EXPECT_EQ(changed.code(), "renewal_changed");
  EXPECT_EQ(changed.message(), UserText::translated("renewal_options_refreshed"));
  backend->on("POST", kRenew,
              FakeResponse::json(400, {{"message", "The Price Has Changed, sorry"}}));
  const auto plain = renew();
  EXPECT_EQ(plain.message(), UserText::translated("renewal_payment_error"));
  EXPECT_FALSE(plain.code());

  // A bare 502 does not tell whether the order went through, so the result is an unknown outcome
  // with its reason and payment method, and not a plain failure.
  backend->on("POST", kRenew, FakeResponse::json(502, {{"message", "bad gateway"}}));
  const auto bare = renew();
  EXPECT_EQ(bare.code(), "checkout_processing");
  EXPECT_EQ(bare.message(), UserText::translated("renewal_payment_unknown"));
  ASSERT_TRUE(bare.detailsAs<CheckoutOutcomeUnknown>());
  EXPECT_EQ(bare.detailsAs<CheckoutOutcomeUnknown>()->reason, "server_error");
  EXPECT_EQ(bare.detailsAs<CheckoutOutcomeUnknown>()->paymentMethod, "card");

  // The same status with a recognised error code is a definite refusal, so the code has to be
  // looked at before the status is taken as unknown.
  backend->on("POST", kRenew,
              FakeResponse::json(502, {{"error_code", "gateway_unavailable"},
                                       {"data", {{"alternatives", json::array()}}}}));
  const auto gateway = renew();
  EXPECT_EQ(gateway.code(), "gateway_unavailable");
  EXPECT_EQ(gateway.message(), UserText::translated("checkout_gateway_unavailable_body"));
  ASSERT_TRUE(gateway.detailsAs<GatewayUnavailable>());
  EXPECT_EQ(gateway.detailsAs<GatewayUnavailable>()->method, "card");
  EXPECT_FALSE(gateway.detailsAs<GatewayUnavailable>()->subscriptionFailed);

  // With the token refresh failing too, the caller sees the refusal of the refresh and not a
  // renewal text.
  refreshWorks = false;
  backend->on("POST", kRenew, FakeResponse::refusal(401, "expired"));
  EXPECT_EQ(renew().message(), UserText::of("refresh refused"));
  // One request for each of the five calls, with statuses 409, 400, 502, 502 and 401; none of
  // these answers causes a second send.
  EXPECT_EQ(backend->requests(kRenew).size(), 5u) << "nothing is sent twice";
}

TEST_F(RenewalCheckout, ARenewalWithoutAnAnswerIn45SecondsIsAnUnknownOutcome) {
  backend->on("POST", kRenew, FakeResponse::hang());
  auto call = RenewalCheckoutApi::renewServiceCheckout("1485", "card", scope(), {}, "p-12");
  // The request must have reached the backend before the clock moves, so that the 44 seconds and
  // the 1 after them count against a call that is under way.
  ASSERT_TRUE(arrived(kRenew));
  clock.advance(44s);
  EXPECT_FALSE(call.done());
  clock.advance(1s);
  // At 45 seconds the call ends by itself while the backend still hangs. The reason "timeout" sets
  // it apart from the "server_error" of a 502, under the same code.
  const auto result = await(call);
  EXPECT_EQ(result.code(), "checkout_processing");
  ASSERT_TRUE(result.detailsAs<CheckoutOutcomeUnknown>());
  EXPECT_EQ(result.detailsAs<CheckoutOutcomeUnknown>()->reason, "timeout");
  // A second send could order twice, because the first may have been carried out.
  EXPECT_EQ(backend->requests(kRenew).size(), 1u);
}

// Unlike the renewal, a 502 here is an ordinary failure without details, and a bad payment link
// gives the automatic-renewal text.
TEST_F(RenewalCheckout, TheGatewaySubscriptionSendsItsThreeKeys) {
  backend->on("POST", kSubscribe, order({{"payment_url", "https://pay/2001"}}));
  ASSERT_TRUE(subscribe().isSuccess());
  EXPECT_EQ(lastBody(kSubscribe),
            R"({"payment_method":"paypal","pricing_id":"p-1","expected_total":"4.99"})");
  backend->on("POST", kSubscribe, order({{"payment_url", "http://pay/2001"}}));
  EXPECT_EQ(subscribe().message(), UserText::translated("renewal_autorenew_error"));
  // The error code is trimmed and its letter case ignored before the comparison, so this reads as
  // renewal_term_unavailable and reports renewal_changed.
  backend->on("POST", kSubscribe,
              FakeResponse::json(409, {{"error_code", " Renewal_Term_Unavailable "}}));
  EXPECT_EQ(subscribe().code(), "renewal_changed");
  backend->on("POST", kSubscribe, FakeResponse::json(502, {}));
  const auto other = subscribe();
  EXPECT_EQ(other.message(), UserText::translated("renewal_autorenew_error"));
  EXPECT_FALSE(other.details().has_value());
}

TEST_F(RenewalCheckout, TheStoreSubscriptionAnswersAUuidToken) {
  // The answer holds a token for the store purchase and no payment link, so the link rule of the
  // other checkouts does not apply.
  backend->on("POST", kSubscribe, FakeResponse::success({{"store_account_token", kToken}}));
  const auto token = await(RenewalCheckoutApi::subscribeServiceStore(
      "1485", "vpn.month", scope(), {}, std::string("q-9"), std::nullopt));
  ASSERT_TRUE(token.isSuccess());
  EXPECT_EQ(*token.value(), kToken);
  // The quote id appears because one was given; the last optional argument was empty and leaves no
  // key behind.
  EXPECT_EQ(lastBody(kSubscribe),
            R"({"payment_method":"applepay","store_product_id":"vpn.month","quote_id":"q-9"})");

  // A successful status is not enough: a token of another shape fails the call.
  backend->on("POST", kSubscribe, FakeResponse::success({{"store_account_token", "abc"}}));
  EXPECT_EQ(await(RenewalCheckoutApi::subscribeServiceStore("1485", "vpn.month", scope(), {},
                                                            std::nullopt, std::nullopt))
                .message(),
            UserText::translated("renewal_autorenew_error"));
  // This conflict keeps its own code and text, so a caller can tell a subscription already running
  // from a general failure.
  backend->on("POST", kSubscribe,
              FakeResponse::json(409, {{"error_code", "store_subscription_active"}}));
  const auto active = await(RenewalCheckoutApi::subscribeServiceStore(
      "1485", "vpn.month", scope(), {}, std::nullopt, std::nullopt));
  EXPECT_EQ(active.message(), UserText::translated("renewal_autorenew_store_active"));
  EXPECT_EQ(active.code(), "store_subscription_active");
}

// The promo code picks the method: without one the quote is a GET, with one a POST whose body
// holds just the code, and the other parameters stay in the query both times.
TEST_F(RenewalCheckout, TheStoreQuoteCarriesItsParametersAndProof) {
  backend->on("GET", kQuotes, FakeResponse::success({{"quote_id", "sq-1"}, {"available", true}}));
  backend->on("POST", kQuotes, FakeResponse::json(200, {{"quote_id", "sq-2"}}));
  // 24576 characters is the longest transaction accepted, and it travels in a header, not in the
  // query. The empty store price is left out of the query.
  const StoreQuoteRequest apple{.appTransaction = std::string(24576, 'j'),
                                .pricingId = "p-1",
                                .productId = "shared.month",
                                .provider = "apple",
                                .storePrice = "",
                                .territory = "NL",
                                .quantity = 3,
                                .otherLocations = 1};
  const auto got = quote(apple);
  ASSERT_TRUE(got.isSuccess());
  EXPECT_EQ(got.value()->quoteId, "sq-1");
  const auto get = backend->requests("GET", kQuotes).back();
  // Compared as one text, so the order of the parameters is fixed too.
  EXPECT_EQ(get.query,
            "provider=apple&territory=NL&pricing_id=p-1&product_id=shared.month&quantity=3&"
            "other_locations=1");
  EXPECT_EQ(get.header("X-Apple-App-Transaction"), std::string(24576, 'j'));

  // One character over the limit is refused before anything is sent, which the count of GET
  // requests at the end confirms.
  StoreQuoteRequest tooLong = apple;
  tooLong.appTransaction = std::string(24577, 'j');
  const auto refused = quote(tooLong);
  EXPECT_EQ(refused.code(), "store_environment_unavailable");
  EXPECT_EQ(refused.message(), UserText::translated("store_activation_pending"));
  StoreQuoteRequest google{.offerId = "o-1",
                           .pricingId = "p-1",
                           .productId = "shared.month",
                           .provider = "google_play",
                           .storePrice = "4.99",
                           .territory = "NL",
                           .promoCode = " ab1 "};
  const auto posted = quote(google);
  ASSERT_TRUE(posted.isSuccess()) << "the body itself when there is no data object";
  EXPECT_EQ(posted.value()->quoteId, "sq-2");
  const auto post = backend->requests("POST", kQuotes);
  ASSERT_EQ(post.size(), 1u);
  // The code " ab1 " is trimmed and put in capitals before it is sent.
  EXPECT_EQ(post[0].body, R"({"promo_code":"AB1"})");
  EXPECT_EQ(post[0].query,
            "provider=google_play&territory=NL&pricing_id=p-1&product_id=shared.month&offer_id=o-"
            "1&store_price=4.99");
  EXPECT_FALSE(post[0].header("X-Apple-App-Transaction"));
  google.promoCode = "   ";
  EXPECT_TRUE(quote(google).isSuccess());
  // One GET is the Apple quote and the other is this blank code; the overlong transaction adds
  // none.
  EXPECT_EQ(backend->requests("GET", kQuotes).size(), 2u) << "a blank code is a GET";
  EXPECT_EQ(backend->requests("POST", kQuotes).size(), 1u);
}

TEST_F(RenewalCheckout, StoreQuoteRefusals) {
  // The promo code makes these quotes POST requests, so their refusals are registered for POST and
  // the later ones for GET.
  const StoreQuoteRequest promo{.provider = "google_play", .promoCode = "x1"};
  backend->on("POST", kQuotes, FakeResponse::json(409, {{"error_code", "promo_expired"}}));
  const auto expired = quote(promo);
  EXPECT_EQ(expired.code(), "promo_expired");
  // The text is the one PromoApi gives for the same body, so both places explain an expired code
  // alike.
  EXPECT_EQ(expired.message(), PromoApi::promoFailure({{"error_code", "promo_expired"}}));
  // A refusal that is not about the promo falls back to the general quote code, even though a
  // promo code was sent.
  backend->on("POST", kQuotes, FakeResponse::json(409, {{"error_code", "sold_out"}}));
  EXPECT_EQ(quote(promo).code(), "store_quote_unavailable");
  backend->on("GET", kQuotes, FakeResponse::json(409, {{"error_code", "promo_expired"}}));
  EXPECT_EQ(quote({.provider = "google_play"}).code(), "store_quote_unavailable")
      << "a promo refusal only when a code was given";
  // Valid JSON that is an array and not an object cannot be a quote, despite status 200.
  backend->on("GET", kQuotes, FakeResponse::text(200, "[1]", "application/json"));
  EXPECT_EQ(quote({.provider = "google_play"}).code(), "store_quote_unavailable");

  // The callback answers false, meaning the account no longer holds, and the quote ends as
  // superseded with a text of its own about the changed offer.
  const auto stale = await(RenewalCheckoutApi::sharedStoreQuote(
      scope(), [] { return std::optional<bool>(false); }, {.provider = "google_play"}));
  EXPECT_EQ(stale.code(), "account_superseded");
  EXPECT_EQ(stale.message(), UserText::translated("store_offer_changed"));
}

TEST_F(RenewalCheckout, TheRenewalChangedConflictTable) {
  // The status must be 409 and the body an object. A null error_code gives way to code, and the
  // wording may sit in error or message; letter case does not matter.
  struct Case {
    int status;
    json body;
    bool conflict;
  } cases[] = {
      {409, {{"error_code", "renewal_price_changed"}}, true},
      {409, {{"error_code", nullptr}, {"code", "RENEWAL_CHANGED"}}, true},
      {409, {{"error", "Please refresh this VPN first"}}, true},
      {409, {{"message", "New renewal options are out"}}, true},
      {409, {{"message", "Refresh the renewal page"}}, true},
      {409, {{"error_code", "other"}, {"message", "nothing to see"}}, false},
      {409, json::array({"price has changed"}), false},
      {400, {{"error_code", "renewal_changed"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenewalCheckoutApi::isRenewalChangedConflict(c.status, c.body), c.conflict)
        << c.status << " " << c.body.dump();
  }
}

TEST_F(RenewalCheckout, ASupersededScopeSendsNothing) {
  // Raising the revision first is what makes the scope below outdated.
  MyAPI::_raiseAccountRevision();
  const AccountRequestScope stale(0, "acc-1", testing::kTokenA, 0);
  const auto renewed =
      await(RenewalCheckoutApi::renewServiceCheckout("1485", "card", stale, {}, "p-12"));
  EXPECT_EQ(renewed.code(), "account_superseded");
  EXPECT_EQ(renewed.message(), UserText::of("account_superseded"));
  // Checked over all paths: the scope is tested before any request leaves, so an order cannot be
  // placed for an account that is no longer current.
  EXPECT_TRUE(backend->requests().empty());
}

}  // namespace
}  // namespace quelvo
