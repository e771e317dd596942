/*
 * Pins down how loosely typed JSON becomes pending orders, suspended services and trial offers:
 * which values are trimmed or converted, which fall back to a default and which make a field or
 * record absent. Each check parses a small literal and reads the resulting fields, with no backend
 * or shared state involved.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/checkout_orders.h"
#include "models/gateway_trial_offer.h"

namespace quelvo {
namespace {

PendingOrder order(const std::string& json) {
  return PendingOrder::fromJson(RecordJson::parse(json));
}

TEST(CheckoutRecords, PendingOrderReadingRules) {
  EXPECT_EQ(order(R"({"vpn_tier":" shared "})").vpnTier, "shared");
  EXPECT_EQ(order(R"({"vpn_tier":"  "})").vpnTier, "personal");
  // Zero, negative, non-numeric and missing values all leave the exit unset, so a value that is
  // present is a positive id.
  for (const char* bad :
       {R"({"entry_for_exit":0})", R"({"entry_for_exit":-3})", R"({"entry_for_exit":"x"})", "{}"}) {
    EXPECT_FALSE(order(bad).entryForExit) << bad;
  }
  EXPECT_EQ(order(R"({"entry_for_exit":" 17 "})").entryForExit, 17);
  EXPECT_EQ(order(R"({"term_months":"6"})").termMonths, 6);
  EXPECT_EQ(order(R"({"term_months":6})").termMonths, 6);
  // A fractional number is not converted even when it is whole: 6 and "6" give 6, but 6.0 gives 0.
  EXPECT_EQ(order(R"({"term_months":6.0})").termMonths, 0);
  // Two of four entries survive: an empty group_id and a bare string are dropped. An empty city
  // becomes no city, and the numbers 5 and 9 become text.
  const auto located = order(
      R"({"locations":[{"group_id":"12","city_id":""},{"group_id":""},"x",{"group_id":5,"city_id":9}]})");
  ASSERT_EQ(located.locations.size(), 2u);
  EXPECT_EQ(located.locations[0], (PendingOrderLocation{std::nullopt, "12"}));
  EXPECT_EQ(located.locations[1], (PendingOrderLocation{"9", "5"}));
  const auto failed =
      order(R"({"last_failure":{"reason":"method_unavailable","detail_reason":5}})");
  EXPECT_EQ(failed.lastFailure->detailReason, "");
  EXPECT_EQ(failed.lastFailure->recoveryMessageKey(), "pending_payment_method_unavailable");
  EXPECT_EQ(order(R"({"invoice_id":9})").withEntryForExit(4).entryForExit, 4);
}

TEST(CheckoutRecords, ClockDatesFallBackToTheDay) {
  const auto full = PendingOrder::parseClockDate("2025-03-01 10:20:30");
  const auto day = PendingOrder::parseClockDate("2025-03-01");
  ASSERT_TRUE(full && day);
  EXPECT_EQ(*full - *day,
            std::chrono::hours(10) + std::chrono::minutes(20) + std::chrono::seconds(30));
  // Trailing text costs the time of day, not the date; months and days without a leading zero are
  // refused.
  EXPECT_EQ(PendingOrder::parseClockDate("2025-03-01xyz"), day);
  EXPECT_FALSE(PendingOrder::parseClockDate("2025-3-1"));
  EXPECT_FALSE(PendingOrder::parseClockDate(std::nullopt));
}

TEST(CheckoutRecords, SuspendedServicesAndTrialOffers) {
  const auto restoring = SuspendedService::fromJson(
      RecordJson::parse(R"({"renewal_action":"restoring","can_delete":true})"));
  // A restore under way overrides can_delete. When the flag is absent deletion is allowed, but the
  // text "true" does not count as true.
  EXPECT_FALSE(restoring.canDelete);
  EXPECT_TRUE(
      SuspendedService::fromJson(RecordJson::parse(R"({"renewal_action":"renew"})")).canDelete);
  EXPECT_FALSE(SuspendedService::fromJson(RecordJson::parse(R"({"can_delete":"true"})")).canDelete);
  EXPECT_EQ(SuspendedService::fromJson(RecordJson::parse(R"({"service_tier":"Shared"})")).tier,
            "shared");
  // vpn_tier wins over service_tier even when unknown: "corporate" becomes "personal" rather than
  // falling through to "free".
  EXPECT_EQ(SuspendedService::fromJson(
                RecordJson::parse(R"({"vpn_tier":"corporate","service_tier":"free"})"))
                .tier,
            "personal");
  const auto restoreUntil = [](const char* json) {
    return SuspendedService::fromJson(RecordJson::parse(json)).restoreUntil;
  };
  EXPECT_EQ(restoreUntil(R"({"restore_until":" 2025-03-01 10:20:30 "})"),
            PendingOrder::parseClockDate("2025-03-01 10:20:30"));
  // Stricter than parseClockDate, which accepts this same text as a day.
  EXPECT_FALSE(restoreUntil(R"({"restore_until":"2025-03-01xyz"})"));
  EXPECT_FALSE(restoreUntil(R"({"restore_until":null})"));

  EXPECT_FALSE(GatewayTrialOffer::fromJson(RecordJson::parse(R"({"eligible":true,"price":""})")));
  EXPECT_FALSE(
      GatewayTrialOffer::fromJson(RecordJson::parse(R"({"eligible":"true","price":"1"})")));
  // Unreadable days fall back to 7, while "3" is read as 3 months and the numeric price becomes
  // text.
  const auto offer = GatewayTrialOffer::fromJson(
      RecordJson::parse(R"({"eligible":true,"price":2,"days":"x","months":"3"})"));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->price, "2");
  EXPECT_EQ(offer->days, 7);
  EXPECT_EQ(offer->months, 3);
  EXPECT_EQ(offer->currency, "USD");
  EXPECT_TRUE(offer->offerWindow);
}

}  // namespace
}  // namespace quelvo
