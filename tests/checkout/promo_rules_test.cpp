// The promo term rules and the notice of a promo code held by another unpaid order.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "utils/promo_term_rule.h"
#include "widgets/checkout/promo_block_notice.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// Checks which promo codes a term offers and how they are labelled, then how the notice of a held
// code behaves. The rules are plain functions over JSON offers and need no widgets. The notice
// tests mount the widget on a fake clock, with the hold's end set relative to it, and compare the
// drawn text with the translations. What the button's opener answers or throws ends up as text in
// the same notice.
std::vector<std::string> codes(const std::vector<json>& offers) {
  std::vector<std::string> out;
  // An offer without a code gives an empty string instead of an exception.
  for (const auto& o : offers) out.push_back(o.value("code", ""));
  return out;
}

TEST(PromoTermRules, LabelsAndTheOffersOfATerm) {
  // A name that equals the code, ignoring case and outer spaces, is not repeated, and the percent
  // is shown instead. A different name stands before the code, without the percent. Zero, negative
  // or quoted percents are ignored, and a numeric code is turned into text.
  const struct {
    json offer;
    std::string label;
  } labels[] = {
      {{{"code", "SPRING"}, {"name", " spring "}}, "SPRING"},
      {{{"code", "SPRING"}, {"name", "Spring"}, {"percent", 20}}, "SPRING · \u221220%"},
      {{{"code", "SPRING"}, {"name", "Spring sale"}, {"percent", 20}}, "Spring sale · SPRING"},
      {{{"code", "A1"}, {"percent", 0}}, "A1"},
      {{{"code", "A1"}, {"percent", -5}}, "A1"},
      {{{"code", "A1"}, {"percent", "20"}}, "A1"},
      {{{"code", 77}}, "77"},
      {json::object(), ""},
  };
  for (const auto& row : labels) EXPECT_EQ(promoOfferLabel(row.offer), row.label) << row.offer;

  // Twelve months hides glowx10 and adds the annual code; six months does neither. With an empty
  // annual code nothing is added.
  const std::vector<json> offers = {{{"code", "glowx10"}}, {{"code", "SPRING"}}};
  EXPECT_EQ(codes(visiblePromoOffers(offers, 6, "BLUM83")),
            (std::vector<std::string>{"glowx10", "SPRING"}));
  EXPECT_EQ(codes(visiblePromoOffers(offers, 12, "")), (std::vector<std::string>{"SPRING"}));
  const auto annual = visiblePromoOffers(offers, 12, "BLUM83");
  ASSERT_EQ(codes(annual), (std::vector<std::string>{"SPRING", "BLUM83"}));
  // The digits of its name are no discount: the added code is offered by its name alone.
  EXPECT_FALSE(annual[1].contains("percent"));
  EXPECT_EQ(promoOfferLabel(annual[1]), "BLUM83");
  // The offer already matches the annual code once trimmed and compared without case, so it is not
  // added a second time.
  EXPECT_EQ(visiblePromoOffers({{{"code", " blum83 "}}}, 12, "BLUM83").size(), 1u);
  EXPECT_FALSE(visiblePromoOffers({}, 12, "YEARLY")[0].contains("percent"));

  EXPECT_TRUE(promoHiddenForTerm(" glowx25 ", 12));
  EXPECT_FALSE(promoHiddenForTerm("GLOWX25", 6));
  EXPECT_FALSE(promoHiddenForTerm("SPRING", 12));
  // The code is returned only when the flag is set; "None" and blank text count as no code.
  EXPECT_EQ(annualAutoPromoCode(" blum83 ", true), "BLUM83");
  EXPECT_EQ(annualAutoPromoCode("BLUM83", false), "");
  EXPECT_EQ(annualAutoPromoCode("None", true), "");
  EXPECT_EQ(annualAutoPromoCode("  ", true), "");
}

class PromoNoticeTest : public ::testing::Test {
 protected:
  // Fixed, because the expected hold times are written out in English units.
  void SetUp() override { Translations::setLocale(LocaleTag::parse("en_US")); }
  static PromoBlock held(std::optional<std::chrono::minutes> left) {
    PromoBlock b;
    b.pendingOrderId = "inv-1001";
    b.reason = "unpaid_order";
    // Left unset without a duration, which makes the notice use the text that names no time.
    if (left) b.reservationExpiresAt = scheduler().wallNow() + *left;
    return b;
  }
  ScopedFakeScheduler clock;
};

TEST_F(PromoNoticeTest, TheHoldCountsDownEveryTwentySeconds) {
  WidgetTester t(&clock);
  // 125 minutes read as 2 h 5 min. After 60 seconds, the third 20-second tick, 124 minutes remain
  // and read as 2 h 4 min.
  t.pumpWidget(
      MakePromoBlockNotice({.block = held(std::chrono::minutes(125)), .placement = "promo_field"}));
  EXPECT_EQ(t.textOf(Key("promo-pending-text")),
            tr("promo_pending_reserved", {{"time", "2\u00A0h\u00A05\u00A0min"}}));
  EXPECT_FALSE(t.exists(Key("promo-open-pending-order"))) << "no callback, no button";
  clock.advance(std::chrono::seconds(60));
  t.pump();
  EXPECT_EQ(t.textOf(Key("promo-pending-text")),
            tr("promo_pending_reserved", {{"time", "2\u00A0h\u00A04\u00A0min"}}))
      << "redrawn at the next 20 s tick";
}

Task<std::optional<std::string>> promoNoticeOpenGone(PromoBlock) { co_return std::string("gone"); }
Task<std::optional<std::string>> promoNoticeOpenThrows(PromoBlock) {
  throw std::runtime_error("no list");
  // Never reached, but it makes the function a coroutine, so the exception ends up in the task and
  // is not thrown at the call.
  co_return std::nullopt;
}

TEST_F(PromoNoticeTest, TheOrderButtonShowsWhatTheOpenerAnswers) {
  WidgetTester t(&clock);
  PromoBlock untimed = held(std::nullopt);
  t.pumpWidget(MakePromoBlockNotice(
      {.block = untimed, .onOpenOrder = promoNoticeOpenGone, .placement = "order_failure"}));
  EXPECT_EQ(t.textOf(Key("promo-pending-text")), tr("promo_pending_reserved_notime"));
  EXPECT_GE(t.sizeOf(Key("promo-open-pending-order")).height, 44);
  t.tap(Key("promo-open-pending-order"));
  // Lets the opener's task finish and its answer be drawn; a returned text is shown as it is.
  t.pumpAndSettle();
  EXPECT_EQ(t.textOf(Key("promo-pending-open-failure")), "gone");

  t.pumpWidget(MakePromoBlockNotice(
      {.block = untimed, .onOpenOrder = promoNoticeOpenThrows, .placement = "order_failure"}));
  t.tap(Key("promo-open-pending-order"));
  t.pumpAndSettle();
  // A thrown error shows a general translated message, not the exception's own text.
  EXPECT_EQ(t.textOf(Key("promo-pending-open-failure")), tr("promo_pending_open_failed"));

  t.pumpWidget(MakePromoBlockNotice({.block = untimed,
                                     .onOpenOrder = promoNoticeOpenGone,
                                     .busy = true,
                                     .placement = "order_failure"}));
  EXPECT_FALSE(t.isEnabled(Key("promo-open-pending-order")));

  // Has an expiry but no pending order id, so the button is left out even though an opener is
  // given.
  PromoBlock noOrder;
  noOrder.reservationExpiresAt = scheduler().wallNow() + std::chrono::minutes(5);
  t.pumpWidget(MakePromoBlockNotice(
      {.block = noOrder, .onOpenOrder = promoNoticeOpenGone, .placement = "order_failure"}));
  EXPECT_FALSE(t.exists(Key("promo-open-pending-order")));
}

}  // namespace
}  // namespace quelvo::testing
