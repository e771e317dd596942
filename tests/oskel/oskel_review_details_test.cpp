// The review lines of an action card: which parameters show, in which order and how, the
// duration from the term and period, and the renewal-price variant of a location change.
#include "features/oskel/oskel_review_details.h"

#include <gtest/gtest.h>

#include "localization/translations.h"

namespace quelvo {
namespace {

using nlohmann::json;
using Fields = std::vector<OskelReviewField>;

TEST(OskelReviewDetails, AProtocolSwitchShowsItsTypeOrNothing) {
  EXPECT_EQ(oskelReviewFields(json{{"protocol", "no-such"}}, "app_set_protocol"), Fields{});
  const Fields named = oskelReviewFields(json{{"protocol", "wireguard"}}, "app_set_protocol");
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].first, "protocol");
  EXPECT_FALSE(named[0].second.empty());
}

TEST(OskelReviewDetails, AnOrderShowsItsFieldsInOrderWithTheDuration) {
  const json order = {
      {"currency", "USD"},  {"amount", 9.5}, {"payment_method", "paypal"}, {"term", 12},
      {"period", "MONTHS"}, {"label", true}, {"destination", "Oslo"},      {"extra", "unused"}};
  const Fields fields = oskelReviewFields(order, "order_create");
  EXPECT_EQ(fields, (Fields{{"amount", "9.5"},
                            {"currency", "USD"},
                            {"payment_method", tr("oskel_payment_method.paypal")},
                            {"destination", "Oslo"},
                            {"duration", tr("oskel_duration.month.other", {{"count", "12"}})}}));
  // Integral reals keep their point; an unknown method gives no line.
  EXPECT_EQ(oskelReviewFields(json{{"amount", 5.0}, {"payment_method", "gold"}}, "order_create"),
            (Fields{{"amount", "5.0"}}));
}

TEST(OskelReviewDetails, TheDurationNeedsAPositiveTermAndAKnownPeriod) {
  struct Case {
    json term, period;
    std::optional<std::string> count, unit;
  };
  for (const Case& c :
       {Case{" 3 ", "month", "3", "month"}, Case{1, "Day", "1", "day"},
        Case{2, "weeks", "2", "week"}, Case{0, "month", {}, {}}, Case{-1, "year", {}, {}},
        Case{3, "fortnight", {}, {}}, Case{"3.5", "month", {}, {}}, Case{3, json(), {}, {}}}) {
    SCOPED_TRACE(c.term.dump() + " " + c.period.dump());
    const auto duration = oskelReviewDuration(json{{"term", c.term}, {"period", c.period}});
    if (!c.count) {
      EXPECT_EQ(duration, std::nullopt);
      continue;
    }
    const std::string category = oskelDurationCategory("en", std::stoll(*c.count));
    EXPECT_EQ(duration, tr("oskel_duration." + *c.unit + "." + category, {{"count", *c.count}}));
  }
  EXPECT_EQ(oskelDurationCategory("en", 1), "one");
  EXPECT_EQ(oskelDurationCategory("en", 12), "other");
  EXPECT_EQ(oskelDurationCategory("ar", 2), "two");
  EXPECT_EQ(oskelDurationCategory("ar", 0), "zero");
}

TEST(OskelReviewDetails, ARenewalPriceChangeMovesTheAmountToTheEnd) {
  const json change = {{"amount_kind", "renewal_period_price"},
                       {"amount", 5},
                       {"currency", "EUR"},
                       {"current_location", "Berlin"},
                       {"charge_now", 0.0},
                       {"term", 1},
                       {"period", "month"}};
  const Fields fields = oskelReviewFields(change, "service_change_location");
  EXPECT_EQ(fields, (Fields{{"currency", "EUR"},
                            {"current_location", "Berlin"},
                            {"duration", *oskelReviewDuration(change)},
                            {"renewal_amount", "5"},
                            {"charge_now", "0"}}));
  // The same parameters on another kind keep the amount first.
  EXPECT_EQ(oskelReviewFields(change, "order_create").front(), OskelReviewField("amount", "5"));
}

TEST(OskelReviewDetails, ARouteConfigurationShowsItsNames) {
  const json routes = {
      {"preset_name", "Streaming"}, {"destination_name", 7}, {"entry_name", json::array()},
      {"others_name", "Direct"},    {"amount", 3},           {"term", 2},
      {"period", "years"}};
  EXPECT_EQ(oskelReviewFields(routes, "routes_configure"),
            (Fields{{"preset_name", "Streaming"},
                    {"destination_name", "7"},
                    {"others_name", "Direct"},
                    {"duration", *oskelReviewDuration(routes)}}));
}

}  // namespace
}  // namespace quelvo
