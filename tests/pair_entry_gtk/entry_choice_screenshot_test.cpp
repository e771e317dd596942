// The entry choice page in a 400 x 720 window: saves pair_entry_choice_free_unavailable.png,
// pair_entry_choice_shared_promo.png and pair_entry_choice_personal_region.png in the build
// folder, and checks what a tap on a card does.
#include <gtest/gtest.h>

#include "fakes/pair_entry_routes.h"
#include "features/pair_entry/entry_choice_page.h"
#include "localization/translations.h"
#include "support/screen_shots.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// The fill of a card that is not selected, and of the disabled button.
constexpr uint32_t kPairEntryShotCard = 0xFF131D33;
constexpr uint32_t kPairEntryShotDisabledPay = 0xFF0E192D;

// A body that fails to parse is reported, and the default options let the caller go on without
// reading an empty optional.
EntryOptions pairEntryShotOptions(const json& body) {
  auto options = EntryOptions::fromJson(body);
  EXPECT_TRUE(options.has_value());
  return options.value_or(EntryOptions());
}

// Replaces the sample's whole option list with one free option that cannot be used, so no other
// kind is there to fall back on.
json pairEntryOnlyUnavailableFree() {
  json body = fakes::pairEntrySampleOptions(12, "");
  body["default_kind"] = "free";
  body["options"] = json::array(
      {{{"kind", "free"}, {"available", false}, {"unavailable_reason", "free_quota_exhausted"}}});
  body.erase("current_entry");
  return body;
}

class PairEntryChoiceScreens : public testing::ScreenTest {
 protected:
  // Waits for the pay button before returning, so the checks that follow look at a built page. A
  // failed ASSERT ends only this helper.
  void show(const json& body) {
    open(kPairEntryChoiceRoute, MakePairEntryChoicePage({pairEntryShotOptions(body), false}));
    ASSERT_TRUE(settleOn("pair-entry-choice-pay"));
  }
  // The picture is checked by a fill colour it must contain. A state with no plain card has to
  // pass another colour, as the dimmed one does.
  void shot(const char* name, uint32_t colour = kPairEntryShotCard) {
    EXPECT_GT(shoot(name, colour, 3), 0.01) << name;
  }
};

TEST_F(PairEntryChoiceScreens, SavesTheMainStates) {
  show(pairEntryOnlyUnavailableFree());
  // The card gives the reason while the button keeps the free kind's label, even though the option
  // cannot be taken.
  EXPECT_TRUE(driver->shows(tr("pe_unavail_free_quota_exhausted"), "pair-entry-unavailable-free"));
  EXPECT_TRUE(driver->shows(tr("pe_free_activate"), "pair-entry-choice-pay"));
  EXPECT_FALSE(driver->find("pair-entry-option-shared"));
  // The only card is dimmed: the disabled button's fill shows the shot is drawn.
  shot("pair_entry_choice_free_unavailable.png", kPairEntryShotDisabledPay);
  backToFirst();

  json shared = fakes::pairEntrySampleOptions(12, "");
  shared["default_kind"] = "shared";
  shared.erase("current_entry");
  show(shared);
  // The price to pay, 75 RUB, appears together with the list price of 149 RUB and the discount
  // mark.
  EXPECT_TRUE(driver->shows("75 RUB", "pair-entry-price-shared"));
  EXPECT_TRUE(driver->shows("149 RUB", "pair-entry-list-price-shared"));
  EXPECT_TRUE(driver->find("pair-entry-discount-shared"));
  EXPECT_FALSE(driver->find("pair-entry-choice-trial"));
  shot("pair_entry_choice_shared_promo.png");
  backToFirst();

  // Unlike the two states before it, this one keeps the sample's own default kind and current
  // entry.
  show(fakes::pairEntrySampleOptions(12, "2026-03-01T00:00:00Z"));
  EXPECT_TRUE(driver->find("pair-entry-choice-trial"));
  EXPECT_TRUE(driver->find("pair-entry-recommended"));
  EXPECT_TRUE(driver->shows("Moscow", "pair-entry-option-personal"));
  shot("pair_entry_choice_personal_region.png");
  backToFirst();
}

TEST_F(PairEntryChoiceScreens, ATapChoosesOnlyAnAvailableKind) {
  json body = fakes::pairEntrySampleOptions(12, "");
  // Edits by position, so the sample must keep its shared option second for this to reach the card
  // tapped below.
  body["options"][1]["available"] = false;
  body["options"][1]["unavailable_reason"] = "shared_no_seats";
  show(body);
  // The button's label tells which kind is chosen, so the test follows the selection through it.
  const std::string pay = trArgs("pe_pay_button", {"299 RUB"});
  EXPECT_TRUE(driver->shows(pay, "pair-entry-choice-pay"));
  driver->tap("pair-entry-option-shared");
  // Settling first gives a wrongly accepted tap time to change the label; without it the next
  // check could pass too early.
  settle();
  EXPECT_TRUE(driver->shows(pay, "pair-entry-choice-pay"));
  driver->tap("pair-entry-option-free");
  ASSERT_TRUE(
      settleUntil([&] { return driver->shows(tr("pe_free_activate"), "pair-entry-choice-pay"); }));
  backToFirst();
}

}  // namespace
}  // namespace quelvo
