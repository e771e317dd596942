// Saves nopay_last_minute_timer.png, nopay_last_minute_bonus.png, nopay_ended_expired.png and
// nopay_ended_cap_unseen.png in the build folder: the last-minute sheet as the timer warning and
// as the bonus prompt, and the ended page of an expired test with prices and of a traffic cap
// reached while the user was away.
#include <gtest/gtest.h>

#include <memory>

#include "features/nopay/screens/nopay_ended_page.h"
#include "features/nopay/screens/nopay_last_minute_sheet.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

// The sheet's surface, the warning orange of its header and the ended page's background.
constexpr uint32_t kLastMinuteSurface = 0x121A2C;
constexpr uint32_t kWarningOrange = 0xF59E0B;
constexpr uint32_t kEndedBackground = 0x0A1020;

// Common state for the sheets and the ended page: a pair through Moscow to Frankfurt with local
// sites direct and prices for one and for two. The seconds left and the bonus flag are what the
// cases vary.
NopayHomeView runningPair(int64_t left, bool bonus) {
  NopayHomeView v;
  v.stage = NopayHomeStage::running;
  v.remainingSeconds = left;
  v.bonusGranted = bonus;
  v.exitPlace = NopayPlace{"de", "Germany", "Frankfurt"};
  v.entryPlace = NopayPlace{"ru", "Russia", "Moscow"};
  v.ruDirect = true;
  v.directCountryName = "Russia";
  NopayPriceStrings prices;
  prices.inputs.hint.route = NopayPriceRoute::gateway;
  prices.inputs.hint.currency = "USD";
  prices.inputs.hint.one = "5";
  prices.inputs.hint.pair = "8";
  prices.inputs.hint.pairAvailable = true;
  prices.inputs.hint.trialAvailable = true;
  v.prices = prices;
  return v;
}

class NopayEndShots : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    Nopay::setEngine(engine);
    ScreenTest::SetUp();
  }
  // The window is torn down before the global engine is reset, so no page is left on view without
  // its engine.
  void TearDown() override {
    ScreenTest::TearDown();
    Nopay::resetForTest();
  }
  // The navigator is wrapped in a snack bar host, so pages that show a snack bar find one above
  // them.
  Widget around(Widget navigator) override { return SnackBarHost(std::move(navigator), true); }

  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
};

TEST_F(NopayEndShots, TheTimerAndBonusSheets) {
  engine->setView(runningPair(42, false));
  // The last argument selects the sheet: false gives the timer warning, true the bonus prompt. The
  // task ends when the sheet is closed.
  auto timer = showNopayLastMinute(*page, *engine, false);
  ASSERT_TRUE(settleOn("nopay-last-minute"));
  EXPECT_TRUE(driver->shows(npTr("last_title")));
  // The 42 seconds from the view, written as minutes and seconds.
  EXPECT_TRUE(driver->shows("00:42"));
  EXPECT_GT(shoot("nopay_last_minute_timer.png", kLastMinuteSurface, 4), 0.05) << "the sheet shows";
  // A second shot under the same file name, this time measuring the orange. The header covers
  // little of the window and its edges blend, hence the small share and the wide tolerance of 30.
  EXPECT_GT(shoot("nopay_last_minute_timer.png", kWarningOrange, 30), 0.0002) << "the orange";
  ASSERT_TRUE(driver->tap("nopay-last-later"));
  settleUntil([&] { return timer.done(); });
  ASSERT_TRUE(timer.done());

  // 420 seconds are 7 minutes, which is below the 10 that the bonus text names.
  NopayHomeView guest = runningPair(420, true);
  engine->setView(guest);
  auto bonus = showNopayLastMinute(*page, *engine, true);
  ASSERT_TRUE(settleOn("nopay-last-signin"));
  EXPECT_TRUE(driver->shows("Less than 10 minutes of bonus time left"));
  EXPECT_GT(shoot("nopay_last_minute_bonus.png", kLastMinuteSurface, 4), 0.05);
  ASSERT_TRUE(driver->tap("nopay-last-keep"));
  settleUntil([&] { return bonus.done(); });
  ASSERT_TRUE(bonus.done());
  // The sheet returns what was tapped, so this ties the keep button to its own choice.
  EXPECT_EQ(bonus.get(), NopayLastMinuteChoice::keep);
}

TEST_F(NopayEndShots, TheEndedPageExpiredAndAfterATrafficCapWhileAway) {
  NopayHomeView v = runningPair(0, false);
  // runningPair sets the stage to running, so it is overwritten here, and the time left is 0.
  v.stage = NopayHomeStage::returnWindow;
  v.bonusAvailable = true;
  v.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::ok},
             {NopayCheckCategory::speed, NopayChipState::ok}};
  engine->setView(v);
  NopayEndInfo expired{"expired"};
  // 600 seconds, a full test of 10 minutes.
  expired.usedSeconds = 600;
  open(kNopayEndedRoute, std::make_shared<NopayEndedPage>(*engine, expired));
  ASSERT_TRUE(settleOn("nopay-end-week"));
  EXPECT_TRUE(driver->shows(npTr("end_title")));
  EXPECT_GT(shoot("nopay_ended_expired.png", kEndedBackground, 4), 0.3) << "the page shows";
  // The first ended page must be gone before the next one opens, or its widgets could still be
  // found below.
  backToFirst();

  // The passed checks are cleared, so the second shot shows the page without them.
  v.chips = {};
  engine->setView(v);
  // The second field is what sets this end apart from the expired one, where it keeps its default;
  // the page must then show its "away" note.
  NopayEndInfo cap{"traffic_cap", true};
  open(kNopayEndedRoute, std::make_shared<NopayEndedPage>(*engine, cap));
  ASSERT_TRUE(settleOn("nopay-end-away"));
  EXPECT_TRUE(driver->shows(npTr("end_cap_text")));
  EXPECT_GT(shoot("nopay_ended_cap_unseen.png", kEndedBackground, 4), 0.3);
  ASSERT_TRUE(driver->tap("nopay-end-close"));
  // Closing is finished once the first route alone is left on the stack.
  settleUntil([] { return rootNavigator()->routes().size() == 1; });
}

}  // namespace
}  // namespace quelvo::testing
