#include "services/home_card_dismissals.h"

#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

// A card closed while the stored dismissals are still being read keeps the stored ones on disk:
// the next start still hides every card closed before.
TEST(HomeCardDismissalsStore, ACardClosedBeforeTheReadIsSavedWithTheStoredOnes) {
  ScopedFakeScheduler clock;
  Prefs::resetForTest({{std::string(kHomeCardDismissedKey),
                        PrefValue(std::vector<std::string>{"op:7:restart", "setup:3"})}});
  HomeCardDismissals::resetForTest();
  auto& cards = HomeCardDismissals::instance();
  cards.dismiss("setup:9");
  const auto stored = [] {
    return Prefs::current() ? Prefs::current()->getStringList(kHomeCardDismissedKey) : std::nullopt;
  };
  const std::vector<std::string> all{"op:7:restart", "setup:3", "setup:9"};
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return cards.loaded() && stored() == all;
  })) << (stored() ? stored()->size() : 0)
      << " keys stored";
  EXPECT_TRUE(cards.isDismissed("setup:3"));
  EXPECT_TRUE(cards.isDismissed("setup:9"));
  HomeCardDismissals::resetForTest();
}

}  // namespace
}  // namespace quelvo
