// Promo, shared capacity and recurring subscription calls against the fake backend.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account_calls_fixture.h"
#include "services/my_api/promo_api.h"
#include "services/my_api/recurring_subscription_api.h"
#include "services/my_api/shared_capacity_api.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;
using testing::AccountCallsTest;

// Works on its own copy of the response. The 50 ms leaves the request in flight long enough for a
// test to change something before the answer lands.
FakeResponse delayed(FakeResponse response) {
  response.delay = std::chrono::milliseconds(50);
  return response;
}

class CommerceCalls : public AccountCallsTest {
 protected:
  // Captured afresh at each use, so a call is tied to the account state at the moment it starts.
  AccountRequestScope scope() { return MyAPI::captureAccountRequestScope(); }
};

TEST(PromoRefusals, ReadingTable) {
  EXPECT_EQ(PromoApi::promoFailure(json{{"error_code", "promo_expired"}}).key, "promo_expired");
  // An unlisted code falls back to the general message key here, whereas promoFailureCode below
  // hands an unlisted code such as promo_x through unchanged.
  EXPECT_EQ(PromoApi::promoFailure(json{{"error_code", "promo_unknown_thing"}}).key,
            "promo_unavailable");
  EXPECT_EQ(PromoApi::promoFailure(json::array()).key, "promo_unavailable");
  EXPECT_EQ(PromoApi::promoFailureCode(json{{"error_code", ""}}), "promo_unavailable");
  EXPECT_EQ(PromoApi::promoFailureCode(json{{"error_code", "promo_x"}}), "promo_x");
  // A refusal is final only for codes known to be so. A changed price, an unknown code and a
  // missing code all leave the promo open to another try.
  EXPECT_FALSE(PromoApi::promoRefusalIsFinal("promo_price_changed"));
  EXPECT_FALSE(PromoApi::promoRefusalIsFinal("promo_whatever"));
  EXPECT_FALSE(PromoApi::promoRefusalIsFinal(std::nullopt));
  EXPECT_TRUE(PromoApi::promoRefusalIsFinal("promo_not_found"));
  // The numeric code is passed over because it is not text, and the search goes on into data,
  // where " x " is trimmed to "x". A blank or null value likewise counts as absent.
  EXPECT_EQ(PromoApi::_extractErrorCode(json::parse(R"({"code":7,"data":{"error":" x "}})")), "x");
  EXPECT_FALSE(PromoApi::_extractErrorCode(json::parse(R"({"error_code":"  "})")).has_value());
  EXPECT_EQ(PromoApi::_extractErrorCode(json::parse(R"({"error":"e","code":null})")), "e");

  // No failure is returned when the body is not an object or its code is not text, so the caller
  // can tell "not a shared capacity refusal" from a known one.
  EXPECT_FALSE(SharedCapacityApi::sharedVpnFailure(json{{"error_code", 5}}).has_value());
  EXPECT_FALSE(SharedCapacityApi::sharedVpnFailure(json("shared_capacity_preparing")).has_value());
  const auto preparing =
      SharedCapacityApi::sharedVpnFailure(json{{"error_code", "shared_capacity_preparing"}});
  ASSERT_TRUE(preparing.has_value());
  EXPECT_EQ(preparing->code, "shared_capacity_preparing");
  // The code and the message key are separate: the exact code is kept while the user sees the
  // broader capacity message.
  EXPECT_EQ(preparing->message.key, "shared_error_capacity");
  EXPECT_EQ(RecurringSubscriptionApi::trialQuantityLimitFailure(
                json{{"error_code", "trial_quantity_limit"}})
                ->key,
            "trial_quantity_limit");
}

TEST_F(CommerceCalls, PromoQuoteBodiesAndRefusals) {
  // Branches on the promo code in the body, so one route serves both the accepted quotes and the
  // held one.
  backend->on("POST", "/orders/quote", [](const FakeRequest& r) {
    const json body = json::parse(r.body);
    if (body["promo_code"] == "HELD") {
      return FakeResponse::json(
          409, {{"error_code", "promo_checkout_pending"}, {"reason", "unpaid_order"}});
    }
    return FakeResponse::success(
        {{"original_minor", 999}, {"discount_minor", 99}, {"total_minor", 900}});
  });
  // The two quotes take opposite paths: a renewal names its service and quantity, while a purchase
  // names a tier and place.
  auto renewal =
      PromoApi::quotePromo(scope(), "cart", "CODE", {}, "card", "12",
                           {.promoMode = "renewal", .promoServiceId = 42, .quantity = 2});
  const auto quote = await(renewal);
  ASSERT_TRUE(quote.isSuccess());
  EXPECT_EQ(quote.value()->totalMinor, 900);
  EXPECT_EQ(quote.value()->cartKey, "cart");
  auto purchase = PromoApi::quotePromo(scope(), "cart", "CODE", {}, "card", "12",
                                       {.cityId = "fra", .groupId = "", .vpnTier = "shared"});
  await(purchase);
  const auto sent = backend->requests("POST", "/orders/quote");
  ASSERT_EQ(sent.size(), 2u);
  // Bodies are compared as exact text, so the order of the keys is part of the expectation, as is
  // the absence of unset fields: the renewal carries no vpn_tier, city_id or group_id.
  EXPECT_EQ(
      sent[0].body,
      R"({"promo_code":"CODE","purchase_intent":"paid","subscribe":false,"quantity":2,"promo_mode":"renewal",)"
      R"("promo_service_id":42,"pricing_id":"12","payment_method":"card"})");
  // The empty groupId is left out rather than sent as "", and quantity falls back to 1 when the
  // caller gives none.
  EXPECT_EQ(
      sent[1].body,
      R"({"promo_code":"CODE","purchase_intent":"paid","vpn_tier":"shared","subscribe":false,"quantity":1,)"
      R"("pricing_id":"12","payment_method":"card","city_id":"fra"})");

  auto held = PromoApi::quotePromo(scope(), "cart", "HELD", {}, "card", "12");
  const auto refused = await(held);
  ASSERT_FALSE(refused.isSuccess());
  EXPECT_EQ(refused.code(), "promo_checkout_pending");
  EXPECT_EQ(refused.message()->key, "promo_checkout_pending");
  // error_code decides the code and message, while the reason field survives in the typed details,
  // which is how a caller learns that an unpaid order holds the promo.
  ASSERT_NE(refused.detailsAs<PromoBlock>(), nullptr);
  EXPECT_TRUE(refused.detailsAs<PromoBlock>()->isUnpaidOrder());

  // The caller's own test turning false while the quote is under way.
  backend->on("POST", "/orders/quote", delayed(FakeResponse::success({{"original_minor", 1}})));
  // The lambda reads this variable by reference, so the assignment further down is seen when the
  // call next asks whether it is still current.
  bool current = true;
  auto late = PromoApi::quotePromo(
      scope(), "cart", "CODE", [&current] { return std::optional<bool>(current); }, "card", "12");
  // Two accepted quotes and the held one came before, so the fourth request is the one under test.
  // The flag must not change until it has arrived, or the request might never be sent.
  ASSERT_TRUE(arrived("/orders/quote", 4));
  current = false;
  const auto lost = await(late);
  EXPECT_EQ(lost.code(), "account_superseded");
  EXPECT_EQ(lost.message()->describe(), "account_superseded");
}

TEST_F(CommerceCalls, PromoPlansAndStoreOffer) {
  // "12a" is not a whole number, so the call is refused before anything is sent, as the empty
  // request list shows.
  auto bad = PromoApi::promoPlans("CODE", "google", "12a");
  const auto refused = await(bad);
  EXPECT_EQ(refused.code(), "promo_unavailable");
  EXPECT_TRUE(backend->requests("/promocodes/plans").empty());

  // The stray 3 is skipped rather than failing the list, leaving one plan.
  backend->on("POST", "/promocodes/plans", FakeResponse::success(json::array({{{"plan", 1}}, 3})));
  auto plans = PromoApi::promoPlans("CODE", "google", "12");
  const auto listed = await(plans);
  ASSERT_TRUE(listed.isSuccess());
  EXPECT_EQ(listed.value()->size(), 1u);
  const auto sent = backend->requests("/promocodes/plans").front();
  // The pricing id is passed in as text but sent as a number, and an unset method is still sent as
  // an empty string.
  EXPECT_EQ(sent.body, R"({"code":"CODE","pricing_id":12,"platform":"google","method":""})");
  EXPECT_EQ(sent.header("Authorization"), "Bearer " + testing::kTokenA);

  // The first answer forces a token refresh. The second request must then carry token B, and the
  // caller sees just the final success.
  backend->onSequence(
      "POST", "/promocodes/store-offer",
      {FakeResponse::json(401, {{"message", "expired"}}), FakeResponse::success({{"offer", "x"}})});
  auto store = PromoApi::storePromo("CODE", "production", "google", "12", "prod.1", "renewal");
  const auto offer = await(store);
  ASSERT_TRUE(offer.isSuccess());
  EXPECT_EQ((*offer.value())["offer"], "x");
  EXPECT_EQ(refreshes, 1);
  const auto offers = backend->requests("/promocodes/store-offer");
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[1].header("Authorization"), "Bearer " + testing::kTokenB);
  EXPECT_EQ(
      offers[0].body,
      R"({"code":"CODE","product_id":"prod.1","pricing_id":12,"platform":"google","environment":"production",)"
      R"("promo_mode":"renewal"})");
}

TEST_F(CommerceCalls, SharedCapacityAndItsRequests) {
  backend->onSequence(
      "GET", "/shared-vpn/capacity",
      {FakeResponse::success({{"available_now", 2}}), FakeResponse::success(json::array()),
       FakeResponse::json(500, {{"status", "error"}})});
  // The answers are consumed in order: an object gives a value, while an array payload and a 500
  // both give none, so a caller cannot tell a malformed answer from a failed one.
  for (bool expectSome : {true, false, false}) {
    auto call = SharedCapacityApi::sharedCapacity("p1");
    EXPECT_EQ(await(call).has_value(), expectSome);
  }
  EXPECT_EQ(backend->requests("/shared-vpn/capacity").front().query, "pricing_id=p1");

  // A 404 is reported as "gone" so that callers can drop the request they hold. A 410 is still a
  // failure but carries no code.
  backend->onSequence("GET", "/shared-vpn/capacity-requests/9",
                      {FakeResponse::json(404, {}), FakeResponse::json(410, {}),
                       FakeResponse::success({{"id", 9}, {"state", "waiting"}})});
  auto gone = SharedCapacityApi::sharedCapacityRequest(9);
  EXPECT_EQ(await(gone).code(), "gone");
  auto other = SharedCapacityApi::sharedCapacityRequest(9);
  const auto otherFailure = await(other);
  EXPECT_FALSE(otherFailure.isSuccess());
  EXPECT_FALSE(otherFailure.code().has_value());
  auto waiting = SharedCapacityApi::sharedCapacityRequest(9);
  EXPECT_TRUE(await(waiting).value()->isWaiting());

  // Withdrawal is reduced to a plain yes or no: the empty 204 counts as done, and the 404 as not
  // done.
  backend->onSequence("DELETE", "/shared-vpn/capacity-requests/9",
                      {FakeResponse::text(204, ""), FakeResponse::json(404, {})});
  auto withdrawn = SharedCapacityApi::cancelSharedCapacityRequest(9);
  EXPECT_TRUE(await(withdrawn));
  auto missing = SharedCapacityApi::cancelSharedCapacityRequest(9);
  EXPECT_FALSE(await(missing));
  EXPECT_TRUE(appErrors.empty()) << "capacity calls record no error events";
}

TEST_F(CommerceCalls, RecurringSubscriptionsAndTheirActions) {
  // The route is registered with its query, so the list is expected to ask for include=store. The
  // 3 among the entries is skipped, leaving subscription 5.
  backend->on("GET", "/subscriptions/recurring?include=store",
              FakeResponse::success({{"subscriptions", json::array({{{"id", 5}}, 3})}}));
  auto list = RecurringSubscriptionApi::getRecurringSubscriptions(scope(), {});
  const auto subscriptions = await(list);
  ASSERT_EQ(subscriptions.size(), 1u);
  EXPECT_EQ(subscriptions[0].id, 5);

  backend->on("POST", "/subscriptions/recurring/5/resume", FakeResponse::success(json::object()));
  backend->on("POST", "/subscriptions/recurring/5/quantity",
              FakeResponse::success({{"approve_url", "https://a"}}));
  // The reply is an empty object, so the status "resumed" is filled in by the call. The quantity
  // change has no such default and leaves its status empty.
  auto resume = RecurringSubscriptionApi::resumeRecurringSubscription(5, scope(), {});
  EXPECT_EQ(await(resume).status, "resumed");
  auto quantity = RecurringSubscriptionApi::setRecurringQuantity(5, 3, scope(), {});
  const auto changed = await(quantity);
  EXPECT_EQ(changed.status, "");
  EXPECT_EQ(changed.approveUrl, "https://a");
  EXPECT_FALSE(changed.message.has_value());
  EXPECT_EQ(backend->requests("/subscriptions/recurring/5/quantity").front().body,
            R"({"quantity":3})");

  // A 200 is not enough here: without a redirect address there is nowhere to send the user, so it
  // becomes a failure with the general message, and the server's own text is not used.
  backend->on("POST", "/subscriptions/recurring/5/resubscribe",
              FakeResponse::success({{"redirect_url", ""}, {"message", "ignored"}}));
  auto resubscribe = RecurringSubscriptionApi::resubscribeRecurringSubscription(5, scope(), {});
  EXPECT_EQ(await(resubscribe).message()->key, "unexpected_error");

  // Three cancels share one sequence: no feedback, a comment, and a reason that meets a refusal.
  // In the last, the error code picks the message key, not the accompanying "m".
  backend->onSequence(
      "POST", "/subscriptions/recurring/5/cancel",
      {FakeResponse::success({{"id", 5}, {"status", "active"}}), FakeResponse::success({{"id", 5}}),
       FakeResponse::json(409, {{"error_code", "trial_quantity_limit"}, {"message", "m"}})});
  auto bare = RecurringSubscriptionApi::cancelRecurringSubscription(5, scope(), {});
  EXPECT_EQ(await(bare).value()->status, "active");
  auto commented = RecurringSubscriptionApi::cancelRecurringSubscription(5, scope(), {},
                                                                         {.comment = " too slow "});
  await(commented);
  auto limited =
      RecurringSubscriptionApi::cancelRecurringSubscription(5, scope(), {}, {.reason = "price"});
  EXPECT_EQ(await(limited).message()->key, "trial_quantity_limit");
  const auto cancels = backend->requests("/subscriptions/recurring/5/cancel");
  ASSERT_EQ(cancels.size(), 3u);
  // Without feedback the body is empty, not "{}". A given comment is trimmed, and the field left
  // unset does not appear.
  EXPECT_EQ(cancels[0].body, "");
  EXPECT_EQ(cancels[1].body, R"({"comment":"too slow"})");
  EXPECT_EQ(cancels[2].body, R"({"reason":"price"})");

  // The first refusal belongs to the shared capacity set, so its code is kept and mapped to its
  // own message; the second falls outside that set.
  backend->onSequence(
      "POST", "/subscriptions/recurring/5/checkout",
      {FakeResponse::json(409, {{"error_code", "shared_offer_expired"}}),
       FakeResponse::json(409, {{"error_code", "trial_quantity_limit"}, {"message", "m"}})});
  auto reopen = RecurringSubscriptionApi::reopenRecurringCheckout(5, scope(), {});
  const auto expired = await(reopen);
  EXPECT_EQ(expired.code(), "shared_offer_expired");
  EXPECT_EQ(expired.message()->key, "shared_error_offer_expired");
  // Past the shared refusals a reopened checkout reads the rest as a cancel does.
  auto reopenLimited = RecurringSubscriptionApi::reopenRecurringCheckout(5, scope(), {});
  EXPECT_EQ(await(reopenLimited).message()->key, "trial_quantity_limit");

  // The caller's test turning false while the request is under way.
  backend->on("POST", "/subscriptions/recurring/5/checkout",
              delayed(FakeResponse::success({{"payment_url", "https://pay"}})));
  bool current = true;
  auto late = RecurringSubscriptionApi::reopenRecurringCheckout(
      5, scope(), [&current] { return std::optional<bool>(current); });
  ASSERT_TRUE(arrived("/subscriptions/recurring/5/checkout", 2));
  current = false;
  // The payment address in the answer is discarded once the caller's test is false. The code
  // matches that of a superseded quote, but the message here has its own key.
  const auto lost = await(late);
  EXPECT_EQ(lost.code(), "account_superseded");
  EXPECT_EQ(lost.message()->key, "promo_account_changed");
}

}  // namespace
}  // namespace quelvo
