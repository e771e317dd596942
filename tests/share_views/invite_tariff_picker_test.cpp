// The invite plan picker: how its tiles wrap, which taps count, the badges and price lines, and
// the sentence that sums up the choice.
#include "widgets/referral/invite_tariff_picker.h"

#include <gtest/gtest.h>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

// Checks the picker as a pumped widget and its summary as a plain function, both fed from one list
// of four plans. The list holds a plain price, a promo price, a plan coming soon and an
// unavailable one without a price, so each tile takes a different path. show() builds a new picker
// with the given selection, width and busy flag, and taps that count are gathered in a list. That
// list is not cleared between looks, so an empty check covers all the taps before it.
std::vector<InviteTariffOption> pickerOptions() {
  return {
      {.tariff = InviteTariff::personal, .price = "$4.99", .available = true},
      {.tariff = InviteTariff::shared, .price = "$2.99", .promoPrice = "$2.39", .available = true},
      {.tariff = InviteTariff::choice, .price = "$2.99", .available = false, .soon = true},
      {.tariff = InviteTariff::free, .available = false}};
}

class InviteTariffPickerTest : public ::testing::Test {
 protected:
  void show(InviteTariff selected, bool busy = false, double width = 400,
            std::vector<InviteTariffOption> options = pickerOptions()) {
    // Wider than any width the tests pass, so the SizedBox below and not the surface decides the
    // number of columns.
    tester.setSize({1000, 800});
    tester.pumpWidget(SizedBox(0, 0));  // a fresh picker for each look
    // Align lets the box keep its own width in the larger surface; the column's stretch then hands
    // that full width to the picker.
    tester.pumpWidget(Align(
        {.alignment = Alignment::topLeft(),
         .child = SizedBox(width, 700,
                           Column({InviteTariffPicker(
                                      {.percent = 20,
                                       .options = std::move(options),
                                       .selected = selected,
                                       .onSelect = [this](InviteTariff t) { picked.push_back(t); },
                                       .busy = busy})},
                                  {.crossAxisAlignment = CrossAxisAlignment::stretch}))}));
    tester.pump();
  }
  Rect tile(const char* name) { return tester.rectOf(Key(std::string("invite-tariff-") + name)); }
  std::string text(const char* name) {
    return tester.textOf(Key(std::string("invite-tariff-") + name));
  }

  WidgetTester tester;
  std::vector<InviteTariff> picked;
};

TEST_F(InviteTariffPickerTest, TwoColumnsBelow600AndFourFrom600) {
  show(InviteTariff::personal, false, 599);
  EXPECT_EQ(tile("personal").top(), tile("shared").top());
  EXPECT_GT(tile("choice").top(), tile("personal").top()) << "599: two rows of two";
  // One gap of 8 between two tiles: (599 - 8) / 2 = 295.5.
  EXPECT_NEAR(tile("personal").width, (599 - 8) / 2.0, 0.01);
  // The second row starts one tile height and one gap lower: 118 + 8 = 126.
  EXPECT_EQ(tile("choice").top(), tile("personal").top() + 118 + 8);
  EXPECT_NEAR(tile("personal").height, 118, 0.01);
  show(InviteTariff::personal, false, 600);
  EXPECT_EQ(tile("free").top(), tile("personal").top()) << "600: one row of four";
  // Three gaps between four tiles: (600 - 24) / 4 = 144.
  EXPECT_NEAR(tile("personal").width, (600 - 3 * 8) / 4.0, 0.01);
}

TEST_F(InviteTariffPickerTest, OnlyAnAvailableUnselectedTileTakesATapAndNotWhileBusy) {
  show(InviteTariff::personal, true);
  tester.tap(Key("invite-tariff-shared"));
  EXPECT_TRUE(picked.empty()) << "busy";
  show(InviteTariff::personal);
  // Each is refused for its own reason: personal is already selected, choice is only coming soon,
  // free is unavailable.
  for (const char* name : {"personal", "choice", "free"})
    tester.tap(Key(std::string("invite-tariff-") + name));
  EXPECT_TRUE(picked.empty()) << "selected or unavailable";
  tester.tap(Key("invite-tariff-shared"));
  // Exactly one entry also shows that none of the refused taps was reported late.
  EXPECT_EQ(picked, std::vector<InviteTariff>{InviteTariff::shared});
}

TEST_F(InviteTariffPickerTest, BadgesAndPriceLines) {
  show(InviteTariff::personal);
  EXPECT_TRUE(tester.exists(Key("invite-tariff-check")));
  // This plan is both unavailable and soon. The soon badge takes the place of the unavailable one,
  // and the price stays, led by the "from" text.
  const std::string choice = text("choice");
  EXPECT_NE(choice.find(tr("invite_tariff_soon")), std::string::npos);
  EXPECT_EQ(choice.find(tr("invite_tariff_unavailable")), std::string::npos) << "soon only";
  EXPECT_NE(choice.find(tr("invite_tariff_from") + " $2.99"), std::string::npos);
  const std::string free = text("free");
  EXPECT_NE(free.find(tr("invite_tariff_unavailable")), std::string::npos);
  // The no-payment line belongs to an available free plan only; the last look of this test shows
  // it.
  EXPECT_EQ(free.find(tr("free_no_payment")), std::string::npos);
  EXPECT_NE(text("shared").find("$2.39"), std::string::npos);
  EXPECT_EQ(text("shared").find("$2.99"), std::string::npos) << "the promo price shows";

  // Selected but unavailable: drawn unavailable, no check, no tap.
  show(InviteTariff::free);
  EXPECT_FALSE(tester.exists(Key("invite-tariff-check")));
  tester.tap(Key("invite-tariff-free"));
  EXPECT_TRUE(picked.empty());

  auto options = pickerOptions();
  // Index 3 is the free plan in pickerOptions().
  options[3].available = true;
  show(InviteTariff::free, false, 400, options);
  EXPECT_NE(text("free").find(tr("free_no_payment")), std::string::npos);
}

TEST_F(InviteTariffPickerTest, SummarySentences) {
  auto sum = [](InviteTariff selected, std::vector<InviteTariffOption> options) {
    return inviteTariffSummary(
        {.percent = 20, .options = std::move(options), .selected = selected});
  };
  const auto options = pickerOptions();
  // The promo price replaces the full one: $2.39 is named, not $2.99, and the sentence is the
  // promo variant.
  EXPECT_EQ(
      sum(InviteTariff::shared, options),
      tr("invite_tariff_sum_promo", {{"tariff", "SHARED"}, {"price", "$2.39"}, {"percent", "20"}}));
  EXPECT_EQ(
      sum(InviteTariff::personal, options),
      tr("invite_tariff_sum", {{"tariff", "PERSONAL"}, {"price", "$4.99"}, {"percent", "20"}}));
  // Availability plays no part in the summary: this plan cannot be picked yet still gets its
  // sentence, named by the two plans it covers.
  EXPECT_EQ(sum(InviteTariff::choice, options),
            tr("invite_tariff_sum_choice",
               {{"tariff", "PERSONAL / SHARED"}, {"price", "$2.99"}, {"percent", "20"}}));
  // The shared list has no promo price for this plan, so the case brings its own option.
  EXPECT_EQ(sum(InviteTariff::choice,
                {{.tariff = InviteTariff::choice, .price = "$2.99", .promoPrice = "$2.39"}}),
            tr("invite_tariff_sum_choice_promo",
               {{"tariff", "PERSONAL / SHARED"}, {"price", "$2.39"}, {"percent", "20"}}));
  // A plan without a price has its own sentence, and the price argument is passed as an empty
  // string.
  EXPECT_EQ(
      sum(InviteTariff::free, options),
      tr("invite_tariff_sum_noprice", {{"tariff", "FREE"}, {"price", ""}, {"percent", "20"}}));
  // The list holds only the personal plan, so the selected free one is not found in it.
  EXPECT_EQ(sum(InviteTariff::free, {options[0]}), std::nullopt) << "no match, no summary";
}

}  // namespace
}  // namespace quelvo::testing
