// Order creation, unpaid orders and slot orders against the fake backend on the fake clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account_calls_fixture.h"
#include "models/gateway_refusals.h"
#include "models/pair_entry.h"
#include "services/my_api/order_api.h"
#include "services/my_api/pending_orders_api.h"
#include "services/my_api/subscription_slot_api.h"
#include "services/prefs/prefs.h"
#include "services/purchased_service_intent.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;
using testing::AccountCallsTest;

constexpr const char* kCreate = "/orders/create";

// The default reply to a successful creation; tests that need the server to hold an order back
// change a copy of it.
FakeResponse created(const std::string& serviceId = "77") {
  return FakeResponse::success(
      {{"invoice_id", "5001"}, {"service_id", serviceId}, {"payment_url", "https://pay/5001"}});
}

// The reply is taken by value, so one base reply can be used with several headers. The value is
// sent as written, blanks included, to exercise the parsing.
FakeResponse withRetryAfter(FakeResponse r, const std::string& value) {
  r.headers.push_back({"Retry-After", value});
  return r;
}

// Checkout keys, the replaced invoice and the remembered purchase outlive a single call, so they
// are cleared before and after each test. Otherwise an order with the same body could pick up a
// key from an earlier test.
class OrderCalls : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    PurchasedServiceIntent::resetForTest();
    OrderApi::resetOrdersForTest();
  }
  void TearDown() override {
    OrderApi::resetOrdersForTest();
    PurchasedServiceIntent::resetForTest();
    AccountCallsTest::TearDown();
    Prefs::resetForTest();
  }

  // Only the pricing and the extra arguments vary. A new pricing makes a new body and with it a
  // new idempotency key, which is how later steps in a test keep clear of the keys of earlier
  // ones.
  Task<DataOrFailure<OrderResponse>> order(CreateOrderArgs args = {}, std::string pricing = "12") {
    return OrderApi::createOrder(std::nullopt, "USD", std::nullopt, std::nullopt, "card",
                                 std::move(pricing), std::move(args));
  }
  // The requests run in order of arrival over the whole test, resends included, so the indices
  // passed to body() and key() count every earlier POST as well. An index past the end throws
  // through at().
  std::vector<FakeRequest> sent() { return backend->requests("POST", kCreate); }
  json body(size_t i) { return json::parse(sent().at(i).body); }
  std::string key(size_t i) { return sent().at(i).header("Idempotency-Key").value_or(""); }
  // Waits until the call sleeps before its next resend (its pause is the only timer left: the
  // request's own limits are gone) and checks for how long.
  bool pausesFor(std::chrono::milliseconds wait) {
    // The clock is not advanced here. The caller does that after the check, or the call stays
    // asleep.
    const bool paused = runMainLoopUntil([&] {
      return clock.pendingTimers() == 1 && clock.nextTimerIn() == std::optional<Duration>(wait);
    });
    // The timer actually found is reported, because the bare false returned to ASSERT_TRUE would
    // not say how long the pause was.
    if (!paused && clock.nextTimerIn()) {
      ADD_FAILURE()
          << "next timer in "
          << std::chrono::duration_cast<std::chrono::milliseconds>(*clock.nextTimerIn()).count()
          << " ms";
    }
    return paused;
  }
};

TEST_F(OrderCalls, IdempotencyKeysFollowTheBodyTheRevisionAndTheirLifetime) {
  // The same reply answers every creation until it is replaced, so the first four orders differ
  // only in body and time.
  backend->on("POST", kCreate, created());
  await(order());
  clock.advance(60s);
  await(order());
  EXPECT_EQ(key(0), key(1)) << "a created order keeps its key for a repeat";
  await(order({}, "13"));
  EXPECT_NE(key(2), key(0)) << "another body";
  // 60 s and 61 s add up to 121 s since the first key was made. Reusing the key at 60 s did not
  // renew its lifetime, otherwise it would still count here.
  clock.advance(61s);
  await(order());
  EXPECT_NE(key(3), key(0)) << "121 s after the key was made";

  // This order repeats the body of the one just before, so it would have shared its key. The
  // refusal is final, so the next attempt has to count as a new purchase.
  backend->on("POST", kCreate,
              FakeResponse::json(400, {{"error_code", "bad_plan"}, {"message", "no"}}));
  await(order());
  backend->on("POST", kCreate, created());
  await(order());
  EXPECT_NE(key(5), key(4)) << "a refusal forgets the key";

  // The text is compared as it stands: the number before the bar and the order of the members both
  // matter, so equal JSON written in another order gets another key. No request is sent here,
  // which is why the count below stays at 6.
  const std::string a = OrderApi::_checkoutKeyFor(R"(1|{"a":1,"b":2})");
  EXPECT_EQ(OrderApi::_checkoutKeyFor(R"(1|{"a":1,"b":2})"), a);
  EXPECT_NE(OrderApi::_checkoutKeyFor(R"(1|{"b":2,"a":1})"), a);
  EXPECT_NE(OrderApi::_checkoutKeyFor(R"(2|{"a":1,"b":2})"), a);
  EXPECT_EQ(sent().size(), 6u);
}

TEST_F(OrderCalls, ProcessingCheckoutsAreWaitedForThenReportedUnknown) {
  const auto processing = FakeResponse::json(409, {{"error_code", "checkout_processing"}});
  // Four replies make three pauses: "0" is raised to 1 s, " 7 " is trimmed to 7 s, and a missing
  // header means 3 s. The fourth reply ends the waiting.
  backend->onSequence(
      "POST", kCreate,
      {withRetryAfter(processing, "0"), withRetryAfter(processing, " 7 "), processing, processing});
  // The call is kept rather than awaited at once, so each pause can be checked before the clock is
  // moved past it.
  auto call = order();
  ASSERT_TRUE(pausesFor(1s));
  clock.advance(1s);
  ASSERT_TRUE(pausesFor(7s));
  clock.advance(7s);
  ASSERT_TRUE(pausesFor(3s));
  clock.advance(3s);
  const auto unknown = await(call);
  EXPECT_EQ(unknown.code(), "checkout_processing");
  ASSERT_NE(unknown.detailsAs<CheckoutOutcomeUnknown>(), nullptr);
  EXPECT_EQ(unknown.detailsAs<CheckoutOutcomeUnknown>()->reason, "processing");
  EXPECT_EQ(sent().size(), 4u);
  // Every resend carries the same key, so that the server can recognise one purchase instead of
  // creating four.
  const std::string first = key(0);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(key(i), first);

  backend->on("POST", kCreate, created());
  await(order());
  EXPECT_EQ(key(4), first) << "an unknown outcome keeps the key";

  // The wait is held between 1 and 10 s: "0" and "-2" give 1, " 30 " gives 10. A text that is no
  // number is treated like a missing header and gives 3.
  for (const auto& [header, seconds] : std::vector<std::pair<std::optional<std::string>, int>>{
           {"0", 1}, {" 30 ", 10}, {"4", 4}, {"soon", 3}, {std::nullopt, 3}, {"-2", 1}}) {
    HttpResponse reply;
    if (header) reply.headers.set("Retry-After", *header);
    EXPECT_EQ(OrderApi::_checkoutRetryAfter(reply), std::chrono::seconds(seconds))
        << header.value_or("none");
  }
}

TEST_F(OrderCalls, TransportFailuresAndServerErrors) {
  // The connection drops without a reply, so the order may or may not exist. The call resends once
  // and then reports the outcome as unknown.
  backend->on("POST", kCreate, FakeResponse::closeEarly());
  auto dropped = order();
  ASSERT_TRUE(pausesFor(1s));
  clock.advance(1s);
  const auto timeout = await(dropped);
  EXPECT_EQ(timeout.detailsAs<CheckoutOutcomeUnknown>()->reason, "timeout");
  EXPECT_EQ(sent().size(), 2u) << "one resend after a second";

  // This order goes to a second backend, so it does not show up in sent(). That is why the next
  // two orders have indices 2 and 3, after the dropped one and its resend.
  auto untrusted = fakes::FakeBackend::started({.tls = true});
  MyAPI::hooks().endpoint.currentBase = [&untrusted] { return untrusted->apiBase(); };
  const auto rejected = await(order({}, "19"));
  EXPECT_EQ(rejected.detailsAs<CheckoutOutcomeUnknown>()->reason, "timeout")
      << "a rejected certificate: at once";
  // The hook refers to the local `untrusted`, so it must be pointed back before that variable goes
  // away and before the next order is meant for the usual backend.
  MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };

  // A 503 without an error code says nothing about whether the order was made. The outcome is
  // unknown, and a repeat must use the same key.
  backend->on("POST", kCreate, FakeResponse::json(503, {{"message", "down"}}));
  const auto bare = await(order({}, "20"));
  EXPECT_EQ(bare.detailsAs<CheckoutOutcomeUnknown>()->reason, "server_error");
  await(order({}, "20"));
  EXPECT_EQ(key(2), key(3)) << "a bare server error keeps the key";

  // The same status with an error code is a real answer: its code and message reach the caller,
  // and the key is dropped.
  backend->on("POST", kCreate,
              FakeResponse::json(503, {{"error_code", "maintenance"}, {"message", "later"}}));
  const auto coded = await(order({}, "21"));
  EXPECT_EQ(coded.code(), "maintenance");
  EXPECT_EQ(coded.message()->describe(), "later");
  backend->on("POST", kCreate, created());
  await(order({}, "21"));
  EXPECT_NE(key(5), key(4)) << "a classified refusal forgets the key";
}

TEST_F(OrderCalls, AnUnpaidOrderHoldingThePromoIsReplacedOnce) {
  // The refusal names the order that holds the code, with blanks around the id. The call trims it
  // and repeats the order by itself as a replacement for that one, keeping the promo code.
  backend->onSequence("POST", kCreate,
                      {FakeResponse::json(409, {{"error_code", "promo_already_used"},
                                                {"reason", "unpaid_order"},
                                                {"pending_order_id", "  1234 "}}),
                       created()});
  const auto done = await(order({.promoCode = "SALE", .promoQuoteId = "q1"}));
  ASSERT_TRUE(done.isSuccess());
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(body(1)["replaces_invoice_id"], "1234");
  EXPECT_EQ(body(1)["promo_code"], "SALE");
  // The key stays the same although the second body has gained replaces_invoice_id, since both
  // requests belong to one checkout.
  EXPECT_EQ(key(0), key(1));

  // This refusal names no order, so there is nothing to replace. The repeat goes out without the
  // promo code and quote, and a second refusal is reported instead of leading to a third request.
  const auto held = FakeResponse::json(
      409, {{"error_code", "promo_checkout_pending"}, {"reason", "unpaid_order"}});
  backend->onSequence("POST", kCreate, {held, held});
  const auto refused = await(order({.promoCode = "SALE", .promoQuoteId = "q1"}, "30"));
  ASSERT_EQ(sent().size(), 4u);
  EXPECT_FALSE(body(3).contains("promo_code"));
  EXPECT_FALSE(body(3).contains("promo_quote_id"));
  EXPECT_EQ(refused.message()->key, "promo_checkout_pending")
      << "the second refusal is the promo text";
}

TEST_F(OrderCalls, BodyRules) {
  backend->on("POST", kCreate, created());
  // The revision is raised before the invoice is set, because a replaced invoice counts only for
  // the revision it was set under.
  for (int i = 0; i < 5; ++i) MyAPI::_raiseAccountRevision();
  OrderApi::setReplacingInvoiceId("987");
  // The three locations outweigh the quantity of 1, so 3 is sent. A missing and an empty city are
  // both left out of the entry.
  await(order({.locations = {{"de", "fra"}, {"nl", std::nullopt}, {"us", ""}},
               .quantity = 1,
               .subscribe = true}));
  EXPECT_EQ(body(0)["replaces_invoice_id"], 987);
  EXPECT_EQ(body(0)["quantity"], 3);
  // The body was parsed into a plain json object, which sorts its members by name, so city_id
  // stands first here whatever order was sent.
  EXPECT_EQ(body(0)["locations"].dump(),
            R"([{"city_id":"fra","group_id":"de"},{"group_id":"nl"},{"group_id":"us"}])");
  EXPECT_EQ(body(0)["purchase_intent"], "paid");
  EXPECT_FALSE(OrderApi::replacingInvoiceId().has_value())
      << "a created order clears the replaced invoice";

  // An invoice id that is not a number is left out of the body. Trial without subscribe is ignored
  // too, and the order goes out as paid.
  OrderApi::setReplacingInvoiceId("abc");
  await(order({.trial = true}));
  EXPECT_FALSE(body(1).contains("replaces_invoice_id"));
  EXPECT_FALSE(body(1).contains("quantity"));
  EXPECT_FALSE(body(1).contains("trial"));
  EXPECT_EQ(body(1)["purchase_intent"], "paid");

  OrderApi::setReplacingInvoiceId("987");
  MyAPI::_raiseAccountRevision();
  EXPECT_TRUE(OrderApi::_replaces().empty()) << "stale once the revision moved";

  await(order({.protocolId = " VLESS ",
               .referralAmount = 1.5,
               .referralTotal = 3,
               .ruOpenCheck = true,
               .subscribe = true,
               .trial = true,
               .vpnTier = "shared"}));
  // The raw body is compared, because parsing would sort the members and hide a change in their
  // order. Trial together with subscribe gives the trial intent, the protocol is trimmed and
  // lower-cased, and a whole total is still written as 3.0. The stale invoice does not appear.
  EXPECT_EQ(
      sent().back().body,
      R"({"pricing_id":"12","purchase_intent":"trial","vpn_tier":"shared","use_referral_balance":true,)"
      R"("expected_referral_amount":1.5,"expected_checkout_total":3.0,"subscribe":true,"quantity":1,"trial":true,)"
      R"("currency":"USD","payment_method":"card","protocol_id":"vless","ru_open_check":true})");
}

TEST_F(OrderCalls, ARefusedEntryOrderShowsTheEntrysText) {
  // One reply serves both orders, so the only thing that can change the text is whether the order
  // names an exit.
  backend->on("POST", kCreate, FakeResponse::json(409, {{"error_code", "entry_paid_pending"}}));
  const auto entry = await(order({.entryForExit = 9}, "pe-1"));
  ASSERT_TRUE(entry.message());
  EXPECT_EQ(entry.message()->key, "pe_err_paid_pending");
  // Without an exit the entry rule does not apply.
  const auto plain = await(order({}, "pe-2"));
  ASSERT_TRUE(plain.message());
  EXPECT_NE(plain.message()->key, "pe_err_paid_pending");
}

TEST_F(OrderCalls, RefusalTable) {
  struct Case {
    json reply;
    int status;
    CreateOrderArgs args;
    std::string code;
    std::string messageKey;
  };
  // An empty code means that the answer must carry none, as for trial_quantity_limit, which still
  // has a message. An empty messageKey means the message is not checked. The 502 row has an error
  // code and is therefore a refusal, not an unknown outcome; the last row has status 400, so it is
  // not waited for as a 409 would be.
  const std::vector<Case> cases = {
      {{{"error_code", "location_not_open_from_russia"},
        {"alternatives", json::array({{{"group_id", "fi"}, {"package_id", "3"}}})}},
       409,
       {},
       "location_not_open_from_russia",
       "ru_closed_title"},
      {{{"error_code", "entry_exists"}, {"reason", "open_order"}, {"invoice_id", "88"}},
       409,
       {.entryForExit = 9},
       "entry_exists",
       ""},
      {{{"error_code", "trial_quantity_limit"}}, 409, {}, "", "trial_quantity_limit"},
      {{{"error_code", "shared_capacity_limited"}, {"capacity", {{"available_now", 1}}}},
       409,
       {},
       "shared_capacity_limited",
       "shared_error_capacity"},
      {{{"error_code", "shared_offer_expired"}},
       409,
       {},
       "shared_offer_expired",
       "shared_error_offer_expired"},
      {{{"error_code", "gateway_unavailable"}, {"data", {{"failed_method", "sbp"}}}},
       502,
       {},
       "gateway_unavailable",
       "checkout_gateway_unavailable_body"},
      {{{"error_code", "promo_expired"}},
       422,
       {.promoCode = "X"},
       "promo_expired",
       "promo_expired"},
      {{{"error_code", "checkout_processing"}}, 400, {}, "checkout_processing", ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    backend->on("POST", kCreate, FakeResponse::json(c.status, c.reply));
    // Each row uses its own pricing, so no row shares a body, and with it a key, with another.
    const auto answer = await(order(c.args, "p" + std::to_string(i)));
    EXPECT_EQ(answer.code().value_or(""), c.code) << i;
    if (!c.messageKey.empty()) {
      EXPECT_EQ(answer.message()->key, c.messageKey) << i;
    }
  }
  // The table compares only codes and texts, so the failed method in the details is checked
  // separately.
  backend->on("POST", kCreate,
              FakeResponse::json(502, {{"error_code", "gateway_unavailable"},
                                       {"data", {{"failed_method", "sbp"}}}}));
  const auto gateway = await(order({}, "gw"));
  ASSERT_NE(gateway.detailsAs<GatewayUnavailable>(), nullptr);
  EXPECT_EQ(gateway.detailsAs<GatewayUnavailable>()->method, "sbp");
}

TEST_F(OrderCalls, UnpaidOrdersAndSlots) {
  // The revision 41 does not match the account's, so the call ends as superseded before anything
  // is sent.
  auto stale =
      PendingOrdersApi::payPendingOrder("1", "card", MyAPI::captureAccountRequestScope(), 41, {});
  EXPECT_EQ(await(stale).code(), "account_superseded");
  EXPECT_TRUE(backend->requests("POST", "/orders/1/pay").empty());

  // The first reply pays the order, the second answers 404, which is shown as an order that is
  // gone rather than as a general error.
  backend->onSequence("POST", "/orders/77/pay",
                      {FakeResponse::success({{"payment_url", "https://pay"}}),
                       FakeResponse::json(404, json::object())});
  const auto scope = MyAPI::captureAccountRequestScope();
  auto paid =
      PendingOrdersApi::payPendingOrder("77", "card", scope, scope.expectedAccountRevision(), {});
  EXPECT_EQ(*await(paid).value(), "https://pay");
  auto gone =
      PendingOrdersApi::payPendingOrder("77", "card", scope, scope.expectedAccountRevision(), {});
  EXPECT_EQ(await(gone).message()->key, "pay_order_gone");

  backend->on("POST", "/orders/12345/dismiss", FakeResponse::success());
  // Ids that are empty or hold anything but digits are dropped without a request or an error, so
  // only the last of the three calls reaches the backend.
  await(PendingOrdersApi::dismissPendingOrder("12a", scope, {}));
  await(PendingOrdersApi::dismissPendingOrder("", scope, {}));
  await(PendingOrdersApi::dismissPendingOrder("12345", scope, {}));
  EXPECT_EQ(backend->requests("POST", "/orders/12345/dismiss").size(), 1u);
  EXPECT_TRUE(backend->requests("POST", "/orders/12a/dismiss").empty());

  // The reply also holds a personal source, as if the server had not filtered. The call filters by
  // tier itself, so the quantity is 2 and not the outer 5.
  backend->on(
      "GET", "/subscriptions/slots?vpn_tier=shared",
      FakeResponse::success(
          {{"quantity", 5},
           {"available", 1},
           {"sources", json::array({{{"vpn_tier", "personal"}, {"quantity", 3}},
                                    {{"vpn_tier", "shared"}, {"quantity", 2}, {"free", 1}}})}}));
  auto slots = SubscriptionSlotApi::getSubscriptionSlots(scope, {}, "shared");
  const auto shared = await(slots);
  EXPECT_EQ(shared.quantity, 2);
  EXPECT_EQ(shared.sources.size(), 1u);
  // Nothing is registered for this tier, so the request fails. The failure comes back as empty
  // slots, which the caller cannot tell from having none.
  auto failing = SubscriptionSlotApi::getSubscriptionSlots(scope, {}, "personal");
  EXPECT_EQ(await(failing), SubscriptionSlots::empty());

  // Running out of slots is reported by its own flag with no message, so that the caller can react
  // to it without comparing texts.
  backend->on("POST", kCreate,
              FakeResponse::json(409, {{"error_code", "no_subscription_slots_available"}}));
  auto none = SubscriptionSlotApi::createSubscriptionSlotOrder(scope, "fra", "de", {}, "12");
  const auto noSlot = await(none);
  EXPECT_TRUE(noSlot.noFreeSlot);
  EXPECT_FALSE(noSlot.message.has_value());
  EXPECT_EQ(sent().back().body,
            R"({"pricing_id":"12","group_id":"de","city_id":"fra","use_subscription_slot":true})");

  // The account moves on while the slot order runs: the created order is not this caller's any
  // more.
  auto response = created();
  // The delay keeps the reply on its way long enough for the account to change in between.
  response.delay = 50ms;
  backend->on("POST", kCreate, response);
  auto late =
      SubscriptionSlotApi::createSubscriptionSlotOrder(scope, std::nullopt, std::nullopt, {}, "12");
  // This is the second creation in the test, after the refused one. Waiting for it to arrive makes
  // sure that the revision changes while the order is running, not before it was sent.
  ASSERT_TRUE(arrived(kCreate, 2));
  MyAPI::_raiseAccountRevision();
  const auto moved = await(late);
  // The server did create the order, but its invoice id is withheld because it belongs to the
  // earlier account state.
  EXPECT_TRUE(moved.invoiceId.empty());
  EXPECT_EQ(moved.message, "The account has changed. Please try again.");
}

TEST_F(OrderCalls, OrderRecordsAndTheRememberedPurchase) {
  EXPECT_THROW(OrderResponse::fromJson(RecordJson::parse(R"({"payment_url":5})")), RecordTypeError);
  // A numeric service id becomes text, "1.5" becomes a number and the unreadable "x" becomes 0.
  // The subscription id is read from a text but is not written back by toJson.
  const auto parsed = OrderResponse::fromJson(RecordJson::parse(
      R"({"service_id":9,"bonus_amount":"1.5","cash_amount":"x","recurring_subscription_id":"42","store_quote":{"a":1}})"));
  EXPECT_EQ(parsed.recurringSubscriptionId, 42);
  EXPECT_EQ(
      parsed.toJson().dump(),
      R"({"paid":false,"bonus_amount":1.5,"cash_amount":0.0,"client_id":"","invoice_id":"","service_id":"9",)"
      R"("payment_url":null,"store_account_token":null,"store_quote":{"a":1}})");
  // A negative zero amount reads as zero, so what a record writes reads back the same.
  const auto zero = OrderResponse::fromJson(RecordJson::parse(R"({"cash_amount":"-000"})"));
  EXPECT_EQ(OrderResponse::fromJson(RecordJson::parse(zero.toJson().dump())).toJson().dump(),
            zero.toJson().dump());
  // This answer needs both status 409 and the member error_code; "code" is not accepted in its
  // place, unlike for the gateway answer below.
  EXPECT_FALSE(RuClosedAnswer::fromResponse(409, json{{"code", "location_not_open_from_russia"}})
                   .has_value());
  EXPECT_FALSE(
      RuClosedAnswer::fromResponse(400, json{{"error_code", "location_not_open_from_russia"}})
          .has_value());

  // The last two arguments, "card" and true, fill in for what the reply leaves out. The named
  // "sbp" wins over "card", and "yes" is present but no boolean, so it reads as false instead of
  // taking the passed true. Blank alternatives are dropped, and a mode that is not text is left
  // empty.
  const auto gateway = GatewayUnavailable::fromResponse(
      json::parse(
          R"({"error_code":"gateway_unavailable","data":{"failed_method":"sbp","subscription_failed":"yes",
        "one_time_available":"true","alternatives":["  ",{"method":"cards","mode":3},{"payment_method":""}]}})"),
      "card", true);
  ASSERT_TRUE(gateway.has_value());
  EXPECT_EQ(gateway->method, "sbp");
  EXPECT_FALSE(gateway->subscriptionFailed);
  EXPECT_FALSE(gateway->oneTimeAvailable.has_value());
  EXPECT_EQ(gateway->alternatives, (std::vector<GatewayAlternative>{{"cards", std::nullopt}}));
  // Without subscription_failed in the reply, the passed true is used.
  EXPECT_TRUE(GatewayUnavailable::fromResponse(json{{"code", "gateway_unavailable"}}, "card", true)
                  ->subscriptionFailed);

  auto& intent = PurchasedServiceIntent::instance();
  // The id is trimmed before it is kept. Asking with an empty owner also finds it, while another
  // named owner does not.
  await(intent.remember(" 77 ", "acc-1"));
  EXPECT_EQ(intent.pendingFor("acc-1"), "77");
  EXPECT_EQ(intent.pendingFor(""), "77");
  EXPECT_FALSE(intent.pendingFor("acc-2").has_value());
  clock.jumpWallClock(72h);
  EXPECT_EQ(intent.pendingFor("acc-1"), "77") << "exactly 72 h still counts";
  clock.jumpWallClock(1s);
  EXPECT_FALSE(intent.pendingFor("acc-1").has_value());
  // The clock stands at 72 h 1 s after the purchase, so this jump puts it 73 h before it. The
  // stored time then lies in the future, and although the distance is over 72 h the purchase still
  // counts.
  clock.jumpWallClock(-(72h + 1s) - 73h);
  EXPECT_EQ(intent.pendingFor("acc-1"), "77") << "a time in the future counts as fresh";

  // A value remembered in this run wins over the stored one.
  Prefs::resetForTest(
      {{kPurchasedServiceIntentKey,
        std::string(R"({"service_id":"5","owner":"","at":"2026-01-01T00:00:00.000Z"})")}});
  // The instance is reset after the stored value is in place. The new purchase is then remembered
  // before load() runs, so loading must not put the stored "5" over "8".
  PurchasedServiceIntent::resetForTest();
  auto& fresh = PurchasedServiceIntent::instance();
  await(fresh.remember("8", ""));
  await(fresh.load());
  EXPECT_EQ(fresh.pendingFor(""), "8");
  // The fraction is written with six digits, so 1500 microseconds become .001500.
  EXPECT_EQ(PurchasedServiceIntent::formatAt(
                PurchasedServiceIntent::Time(std::chrono::microseconds(1500))),
            "1970-01-01T00:00:00.001500Z");
}

}  // namespace
}  // namespace quelvo
