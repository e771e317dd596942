// The fixer's card on home's dark page in a 400 x 720 window: saves autofix_card.png and
// autofix_card_compact.png in the build folder.
#include <gtest/gtest.h>

#include "features/autofix/autofix_card.h"
#include "support/screen_shots.h"
#include "widgets/basic.h"

namespace quelvo {
namespace {

constexpr uint32_t kAutofixShotPage = 0xFF0A1220;
// The card's tint over the page.
constexpr uint32_t kAutofixShotCardFill = 0xFF2A1E2B;

class AutofixCardScreens : public testing::ScreenTest {
 protected:
  void shot(const char* route, const char* name, AutofixCardOptions o) {
    o.onFix = [] {};
    o.onDismiss = [] {};
    open(route, Container({.padding = EdgeInsets::symmetric(12, 60),
                           .color = Color::argb(kAutofixShotPage),
                           .child = Column({AutofixCard(std::move(o))},
                                           {.crossAxisAlignment = CrossAxisAlignment::stretch})}));
    EXPECT_NE(driver->find("autofix-card"), nullptr) << name;
    EXPECT_NE(driver->find("autofix-card-fix"), nullptr) << name;
    EXPECT_GT(shoot(name, kAutofixShotCardFill, 3), 0.01) << name;
    backToFirst();
  }
};

TEST_F(AutofixCardScreens, SavesTheCardInBothLayouts) {
  shot("/card", "autofix_card.png", {.connectFailure = true});
  shot("/compact", "autofix_card_compact.png", {.connectFailure = false, .compact = true});
}

}  // namespace
}  // namespace quelvo
