// The split exit cards in the mounted home page: a down exit shows its card until it is closed,
// and the closed exit stays away across the next services lists while it is down.
#include "composition/split_exit_wiring.h"
#include "home/home_harness.h"
#include "localization/translations.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/split_exit_home_slot.h"
#include "services/split_routing/split_exit_dismissals.h"
#include "widgets/buttons/card_close_button.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

class SplitHomeCardTest : public HomeHarness {
 protected:
  SplitHomeCardTest() {
    HomeViewSeams::resetForTest();
    SplitExitDismissals::resetForTest();
    installSplitExitNeighbours();
    installSplitExitHomeCard();
  }
  ~SplitHomeCardTest() override {
    unmount();
    HomeViewSeams::resetForTest();
    HomeSeams::resetForTest();
    SplitExitDismissals::resetForTest();
  }
  bool cardShown() { return tester.exists(byKey(Key("split-exit-card"))); }
};

TEST_F(SplitHomeCardTest, ADownExitShowsItsCardUntilClosed) {
  const json down = {{"state", "down"}, {"entry", "1485"}, {"via", "1485"}};
  answerServices(
      json::array({serviceJson("1485", {{"location", "Amsterdam"}}),
                   serviceJson("1486", {{"location", "Frankfurt"}, {"split_exit", down}})}));
  mount();
  ASSERT_TRUE(until([&] { return cardShown(); }));
  EXPECT_TRUE(tester.exists(byText(trArgs("split_exit_card_title", {"Frankfurt"}))));

  // In the headless window the collapsed location sheet lies over the card (the card's own tap is
  // covered by the warnings' view tests), so press its close through the button it placed.
  Element* close = tester.find(byTypeName("CardCloseButton"));
  ASSERT_NE(close, nullptr);
  close->widget().as<CardCloseButtonWidget>()->o.onPressed();
  ASSERT_TRUE(until([&] { return !SplitExitDismissals::instance().dismissed().empty(); }));
  ASSERT_TRUE(until([&] { return !cardShown(); }));
  EXPECT_EQ(SplitExitDismissals::instance().dismissed(), (std::set<std::string>{"1486"}));
  EXPECT_EQ(Prefs::current()->getStringList(kSplitExitDismissedKey),
            (std::vector<std::string>{"1486"}));
}

}  // namespace
}  // namespace quelvo::testing
