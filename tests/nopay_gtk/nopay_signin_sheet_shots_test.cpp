// Saves nopay_signin_running.png and nopay_signin_ended.png in the build folder: the trial's
// sign-in sheet while the test runs and once it ended.
#include <gtest/gtest.h>

#include <memory>

#include "features/nopay/screens/nopay_signin_sheet.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

// The running pill's green and the sheet's surface.
constexpr uint32_t kSigninGreen = 0x22C55E;
constexpr uint32_t kSigninSurface = 0x121A2C;

class NopaySigninSheetShots : public ScreenTest {
 protected:
  // Nopay's engine is static state, so it is cleared and then set to the fake before the base
  // class sets up.
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    Nopay::setEngine(engine);
    ScreenTest::SetUp();
  }
  // The base class goes first, so the engine is still in place while it tears down.
  void TearDown() override {
    ScreenTest::TearDown();
    Nopay::resetForTest();
  }
  Widget around(Widget navigator) override { return SnackBarHost(std::move(navigator), true); }

  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
};

TEST_F(NopaySigninSheetShots, RunningAndEnded) {
  NopayHomeView running;
  running.stage = NopayHomeStage::running;
  // 125 seconds are 2 * 60 + 5, which the pill must show as 02:05.
  running.remainingSeconds = 125;
  engine->setView(running);
  auto shown = showNopaySignin(*page, *engine, nullptr, NpRegisterReason::keep);
  ASSERT_TRUE(settleOn("nopay-signin"));
  EXPECT_TRUE(driver->shows(npTr("signin_running", {{"time", "02:05"}})));
  EXPECT_GT(shoot("nopay_signin_running.png", kSigninSurface, 4), 0.05) << "the sheet shows";
  // The same picture is taken again to measure a second colour; both calls write the one file
  // name.
  EXPECT_GT(shoot("nopay_signin_running.png", kSigninGreen, 40), 0.0001) << "the green pill";

  NopayHomeView ended;
  ended.stage = NopayHomeStage::returnWindow;
  // The sheet isn't reopened. It has to follow the engine's view and swap its text while it is on
  // screen, which is why the test waits for the new text and not for a key.
  engine->setView(ended);
  settleUntil([&] { return driver->shows(npTr("end_text")); });
  EXPECT_TRUE(driver->shows(npTr("notify_end_title")));
  EXPECT_GT(shoot("nopay_signin_ended.png", kSigninSurface, 4), 0.05);

  ASSERT_TRUE(driver->tap("nopay-signin-login"));
  settleUntil([&] { return shown.done(); });
  ASSERT_TRUE(shown.done());
  // The tap on login both closes the sheet and becomes the task's result.
  EXPECT_EQ(shown.get(), NopaySigninChoice::login);
}

}  // namespace
}  // namespace quelvo::testing
