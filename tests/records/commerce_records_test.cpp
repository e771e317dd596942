// Promo quotes and blocks, recurring subscriptions and slots, shared capacity and cancel bodies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/cancel_reason.h"
#include "models/promo_quote.h"
#include "models/recurring_subscription.h"
#include "models/shared_capacity.h"
#include "quelvo_build_paths.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

RecordJson parse(const char* text) { return RecordJson::parse(text); }

// Each test gets its own fixture object, so the fake clock and the loaded translations start
// fresh. The translations matter because some tests compare finished English text, such as
// "Subscription #4: 1 free".
class CommerceRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory has to be set before ensureLoaded, which reads the texts from it.
    Translations::setAssetsDir(QUELVO_SOURCE_DIR "/assets/i18n");
    Translations::resetForTest();
    Translations::ensureLoaded();
  }
  ScopedFakeScheduler clock;
};

TEST_F(CommerceRecords, PromoQuoteReadsAmountsAndExpiresAfterItsLifetime) {
  // The total 499.99 is cut to 499, not rounded. The reply has no expires_at, so the lifetime runs
  // from the moment of parsing on the fake clock.
  const auto quote = PromoQuote::fromJson(
      parse(R"({"original_minor":999,"discount_minor":100,"total_minor":499.99})"), "cart-1");
  EXPECT_EQ(quote.currency, "USD");
  EXPECT_EQ(quote.nextMinor, 0);
  EXPECT_EQ(quote.termMonths, 0);
  EXPECT_EQ(quote.totalMinor, 499);
  EXPECT_EQ(quote.cartKey, "cart-1");
  EXPECT_TRUE(quote.id.empty());
  EXPECT_FALSE(quote.checkoutTotalMinor.has_value());
  EXPECT_FALSE(quote.expired());
  clock.advance(899s);
  EXPECT_FALSE(quote.expired());
  clock.advance(1s);
  EXPECT_TRUE(quote.expired()) << "expired exactly 900 s after parsing";

  // Each row breaks one rule: a missing total, a text where a number belongs (required, then
  // optional), a number as quote id, and an unreadable date. An optional member may be absent, but
  // one with the wrong type throws instead of falling back to its default.
  for (const char* bad :
       {R"({"original_minor":1,"discount_minor":1})",
        R"({"original_minor":1,"discount_minor":1,"total_minor":"5"})",
        R"({"original_minor":1,"discount_minor":1,"total_minor":5,"next_minor":"5"})",
        R"({"original_minor":1,"discount_minor":1,"total_minor":5,"quote_id":5})",
        R"({"original_minor":1,"discount_minor":1,"total_minor":5,"expires_at":"soon"})"}) {
    EXPECT_THROW(PromoQuote::fromJson(parse(bad), ""), RecordTypeError) << bad;
  }
  // An explicit null currency reads as an empty text, while an absent one, as in the first quote,
  // reads as "USD".
  const auto nulls = PromoQuote::fromJson(
      parse(
          R"({"original_minor":1,"discount_minor":0,"total_minor":1,"currency":null,"checkout_total_minor":250.7})"),
      "");
  EXPECT_EQ(nulls.currency, "");
  EXPECT_EQ(nulls.checkoutTotalMinor, 250);
}

TEST_F(CommerceRecords, PromoBlockAndItsRemainingTime) {
  const auto unpaid = PromoBlock::tryParse(
      parse(R"({"error_code":"promo_checkout_pending","reason":"unpaid_order"})"));
  ASSERT_TRUE(unpaid.has_value());
  EXPECT_TRUE(unpaid->canOpenOrder());
  // With this code the reason decides: anything but an unpaid order is no block. The next check
  // shows that a pending order id does not turn another code into one.
  EXPECT_FALSE(
      PromoBlock::tryParse(parse(R"({"error_code":"promo_checkout_pending","reason":"other"})"))
          .has_value());
  EXPECT_FALSE(
      PromoBlock::tryParse(parse(R"({"error_code":"promo_expired","pending_order_id":"1"})"))
          .has_value());
  // A null error_code falls through to "code", and a numeric order id is turned into text so that
  // it can be compared with invoice ids.
  const auto numbered = PromoBlock::tryParse(
      parse(R"({"error_code":null,"code":"promo_already_used","pending_order_id":1234})"));
  ASSERT_TRUE(numbered.has_value());
  EXPECT_EQ(numbered->pendingOrderId, "1234");

  // The order holding the code: the one named, else the first; a named order that is gone is none.
  const std::vector<std::string> ids = {"11", "1234", "1234"};
  // `held` is an index into invoiceIds. The id "1234" stands there twice and the first match wins,
  // so the first row expects 1, not 2.
  const struct {
    std::optional<std::string> named;
    std::vector<std::string> invoiceIds;
    std::optional<size_t> held;
  } holders[] = {
      {"1234", ids, 1},
      {std::nullopt, ids, 0},
      {"99", ids, std::nullopt},
      {std::nullopt, {}, std::nullopt},
  };
  for (const auto& row : holders) {
    PromoBlock block;
    block.pendingOrderId = row.named;
    EXPECT_EQ(block.heldOrderIn(row.invoiceIds), row.held) << row.named.value_or("none");
  }

  const auto timed = PromoBlock::tryParse(parse(
      R"({"error_code":"promo_already_used","reservation_expires_at":"2030-01-01T00:00:00Z"})"));
  ASSERT_TRUE(timed.has_value());
  // This refusal names neither a pending order nor the unpaid_order reason, so there is no order
  // to open.
  EXPECT_FALSE(timed->canOpenOrder());

  const auto at = *timed->reservationExpiresAt;
  // The words are joined by non-breaking spaces, so a comparison with ordinary spaces would fail
  // although both look the same in the output.
  const std::string nbsp = "\u00A0";
  struct Case {
    std::chrono::seconds left;
    std::string text;
  };
  // Minutes are rounded up before they are split into hours: 61 s gives 2 min, and 59 min 30 s
  // gives 60 min, shown as 1 h 0 min. Up to and including 60 s the text is "less than a minute".
  for (const Case& c : {Case{30s, "less" + nbsp + "than" + nbsp + "a" + nbsp + "minute"},
                        Case{60s, "less" + nbsp + "than" + nbsp + "a" + nbsp + "minute"},
                        Case{61s, "2" + nbsp + "min"},
                        Case{59min + 30s, "1" + nbsp + "h" + nbsp + "0" + nbsp + "min"},
                        Case{60min, "1" + nbsp + "h" + nbsp + "0" + nbsp + "min"},
                        Case{125min, "2" + nbsp + "h" + nbsp + "5" + nbsp + "min"}}) {
    clock.setWallClock(at - c.left);
    EXPECT_EQ(timed->remainingText(), c.text) << c.left.count();
  }
  // At the exact expiry there is still a text, and after it there is none. The 500 ms step catches
  // a remainder cut to whole seconds, which would turn half a second past into zero and still show
  // the text.
  clock.setWallClock(at);
  EXPECT_EQ(timed->remainingText(), "less" + nbsp + "than" + nbsp + "a" + nbsp + "minute");
  clock.setWallClock(at + 500ms);
  EXPECT_FALSE(timed->remainingText().has_value()) << "half a second past is past";
  clock.setWallClock(at + 1s);
  EXPECT_FALSE(timed->remainingText().has_value());
}

TEST_F(CommerceRecords, RecurringSubscriptionReadingAndTests) {
  // The members differ in what they accept. A quantity of 3.0 is refused and reads as 0, while the
  // text "3" reads as 3. The text "true" is not a boolean, so the flag stays false. Service ids
  // may mix texts and numbers, and the amount may be a text.
  const auto s =
      RecurringSubscription::fromJson(parse(R"({"id":"7","quantity":3.0,"pending_quantity":"3",
    "cancel_at_period_end":"true","service_ids":["12",13],"unit_amount":"4.5","current_period_end":"2027-01-02 10:00"})"));
  EXPECT_EQ(s.id, 7);
  EXPECT_EQ(s.quantity, 0);
  EXPECT_EQ(s.pendingQuantity, 3);
  EXPECT_FALSE(s.cancelAtPeriodEnd);
  EXPECT_EQ(s.serviceIds, (std::vector<int64_t>{12, 13}));
  EXPECT_DOUBLE_EQ(s.unitAmount, 4.5);
  EXPECT_EQ(s.managedBy, "gateway");
  EXPECT_EQ(s.currency, "USD");
  EXPECT_TRUE(s.currentPeriodEnd.has_value());
  // A service_ids value that is not an array gives an empty list, not a list of one.
  EXPECT_TRUE(RecurringSubscription::fromJson(parse(R"({"service_ids":"12"})")).serviceIds.empty());
  // An empty managed_by is kept and counts as store managed, whereas a missing one becomes
  // "gateway".
  EXPECT_TRUE(RecurringSubscription::fromJson(parse(R"({"managed_by":""})")).isStoreManaged());

  // Without a service_id of its own, the record renews the first entry of service_ids.
  EXPECT_EQ(RecurringSubscription::fromJson(parse(R"({"service_ids":[7,9]})"))
                .effectiveRenewalServiceId(),
            7);
  struct Case {
    const char* json;
    bool canPayOrRenew;
    bool needsConfirmation;
  };
  // The rows change one condition at a time. Paying an active renewal fails once the subscription
  // is store managed or has no service. Confirmation holds for active and past_due with a missing
  // or "started" resubscribe state, and is lost with another provider, with the state "done" or
  // with the status "pending".
  for (
      const Case& c : {
          // A cancelled subscription that can be resumed is not offered for payment; the next row
          // drops can_resume and becomes payable.
          Case{R"({"status":"cancelled","service_id":5,"can_resume":true})", false, false},
          Case{R"({"status":"cancelled","service_id":5})", true, false},
          Case{R"({"status":"active","service_id":5,"can_pay_renewal":true,"managed_by":"apple"})",
               false, false},
          Case{R"({"status":"active","can_pay_renewal":true})", false, false},
          Case{
              R"({"status":"active","service_id":5,"resubscribe_required":true,"provider":"payssion"})",
              false, true},
          Case{
              R"({"status":"past_due","resubscribe_required":true,"provider":"payssion","resubscribe_state":"started"})",
              false, true},
          Case{R"({"status":"active","resubscribe_required":true,"provider":"paypal"})", false,
               false},
          Case{
              R"({"status":"active","resubscribe_required":true,"provider":"payssion","resubscribe_state":"done"})",
              false, false},
          Case{R"({"status":"pending","resubscribe_required":true,"provider":"payssion"})", false,
               false},
      }) {
    const auto r = RecurringSubscription::fromJson(parse(c.json));
    EXPECT_EQ(r.canPayOrRenew(), c.canPayOrRenew) << c.json;
    EXPECT_EQ(r.needsPaymentConfirmation(), c.needsConfirmation) << c.json;
  }
}

TEST_F(CommerceRecords, SubscriptionSlotsByTierAndStore) {
  // The last source, a bare 7, is not an object and is skipped without failing the whole record,
  // so two sources remain.
  const auto slots = SubscriptionSlots::fromJson(parse(R"({"quantity":5,"available":1,"sources":[
    {"vpn_tier":"shared","quantity":2,"free":1,"recurring_id":4},
    {"vpn_tier":"personal","quantity":3,"free":0,"managed_by":"google"}, 7]})"));
  ASSERT_EQ(slots.sources.size(), 2u);
  // The totals of a tier come from its own sources, not from the outer numbers: shared has 2 slots
  // with 1 free, although the record as a whole says 5.
  const auto shared = slots.forTier("shared", true);
  EXPECT_EQ(shared.quantity, 2);
  EXPECT_EQ(shared.available, 1);
  EXPECT_EQ(shared.sources.size(), 1u);
  const auto personal = slots.forTier("personal", true);
  EXPECT_EQ(personal.quantity, 3);
  EXPECT_EQ(personal.available, 0);

  // Without sources there is nothing to split, so the whole record counts as personal and the
  // shared tier is empty. Removing the store slots changes nothing either.
  const auto bare = SubscriptionSlots::fromJson(parse(R"({"quantity":4,"available":2})"));
  EXPECT_EQ(bare.forTier("shared", false), SubscriptionSlots::empty());
  EXPECT_EQ(bare.forTier("personal", false), bare);
  EXPECT_EQ(bare.withoutStore(), bare);

  // The only source belongs to a store, so removing store slots leaves nothing, not the outer 3
  // and 1.
  const auto google = SubscriptionSlots::fromJson(parse(
      R"({"quantity":3,"available":1,"sources":[{"managed_by":"google","quantity":3,"free":1}]})"));
  EXPECT_EQ(google.withoutStore(), SubscriptionSlots::empty());
  EXPECT_TRUE(google.storeSource("google").has_value());
  EXPECT_FALSE(google.storeSource("apple").has_value());

  // Only the shared source appears, since the personal one has no free slot. A record without
  // sources gives an empty text even though 2 slots are available.
  EXPECT_EQ(slots.describeFreeSlots(), "Subscription #4: 1 free");
  EXPECT_EQ(bare.describeFreeSlots(), "");
}

TEST_F(CommerceRecords, SharedCapacityClampsAndAnswers) {
  // Available is capped at 1000, the maximum of 3 is raised to match it, a negative wait becomes
  // 0, and the text "true" does not count as true.
  const auto capacity = SharedCapacity::fromJson(
      parse(R"({"available_now":5000,"max_available":3,"eta_minutes":-4,"can_grow":"true"})"));
  EXPECT_EQ(capacity, (SharedCapacity{1000, 1000, 0, false}));
  // A missing maximum takes the available number. In the next check 2.9 is cut to 2, the maximum
  // of 1 is raised to 2 and the wait is capped at 100000.
  EXPECT_EQ(SharedCapacity::fromJson(parse(R"({"available_now":"4"})")).maxAvailable, 4);
  EXPECT_EQ(SharedCapacity::fromJson(
                parse(R"({"available_now":2.9,"max_available":1,"eta_minutes":200000})")),
            (SharedCapacity{2, 2, 100000, false}));

  // The ready flag is enough, even while the state still says "waiting".
  const auto request =
      SharedCapacityRequest::fromJson(parse(R"({"id":9,"state":"waiting","ready":true})"));
  EXPECT_TRUE(request.isReady());
  EXPECT_TRUE(SharedCapacityRequest::fromJson(parse(R"({"state":"expired"})")).isFailed());

  EXPECT_FALSE(SharedCapacityAnswer::fromResponse(parse(R"({"error_code":"other"})")).has_value());
  // A request without an id cannot be followed, so the answer turns from preparing into limited
  // and carries no request. The capacity numbers are still read from that object, and the offer is
  // its maximum, 6.
  const auto preparingWithoutId = SharedCapacityAnswer::fromResponse(parse(
      R"({"error_code":"shared_capacity_preparing","capacity_request":{"available_now":2,"max_available":6}})"));
  ASSERT_TRUE(preparingWithoutId.has_value());
  EXPECT_EQ(preparingWithoutId->code, "shared_capacity_limited");
  EXPECT_FALSE(preparingWithoutId->request.has_value());
  EXPECT_EQ(preparingWithoutId->offerable(), 6) << "capacity taken from the request";
  // With an id the answer stays preparing, and the offer is what is available now, 1, not the
  // maximum of 5.
  const auto preparing = SharedCapacityAnswer::fromResponse(parse(
      R"({"error_code":"shared_capacity_preparing","capacity":{"available_now":1,"max_available":5},"capacity_request":{"id":3}})"));
  ASSERT_TRUE(preparing.has_value());
  EXPECT_EQ(preparing->code, "shared_capacity_preparing");
  EXPECT_EQ(preparing->offerable(), 1);
}

TEST_F(CommerceRecords, CancelBodyAndUtf8Cut) {
  // A comment of blanks only counts as no comment, and with no reason either there is no body at
  // all, not an empty object.
  EXPECT_FALSE(cancelReasonBody(std::nullopt, "  ").has_value());
  EXPECT_EQ(cancelReasonBody(std::nullopt, " slow ")->dump(), R"({"comment":"slow"})");
  EXPECT_EQ(cancelReasonBody("price", std::nullopt)->dump(), R"({"reason":"price"})");
  const std::string cyrillic(300, 'x');
  // The limit is 500 bytes. The letter takes bytes 500 and 501, so it is dropped whole rather than
  // split, and the "b" after it is not pulled into the free byte.
  std::string text = std::string(499, 'a') + "\u044F" + "b";  // a two-byte letter across the limit
  EXPECT_EQ(truncateUtf8(text), std::string(499, 'a'));
  // Exactly 500 bytes are kept, and the shorter text below comes back unchanged.
  EXPECT_EQ(truncateUtf8(std::string(500, 'a')).size(), 500u);
  EXPECT_EQ(truncateUtf8(cyrillic), cyrillic);
}

}  // namespace
}  // namespace quelvo
