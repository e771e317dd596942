// The trial welcome and its dialogs in a real 400 x 720 window: saves trial_welcome.png,
// trial_welcome_crypto.png, cancel_reason_empty.png, cancel_reason_not_working.png and
// ru_protocol_warning.png.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "support/screen_shots.h"
#include "widgets/dialogs/cancel_reason_dialog.h"
#include "widgets/dialogs/ru_protocol_warning_dialog.h"
#include "widgets/trial_welcome_banner.h"

namespace quelvo {
namespace {

// Used for the pictures of the three dialogs; the two welcome pictures are taken against the
// gradient's end instead.
constexpr uint32_t kTrialScreensCard = 0x111E36;
constexpr uint32_t kTrialScreensGradientEnd = 0x070D1C;

TrialOffer trialScreensOffer(std::string country) {
  GatewayTrialOffer g;
  g.price = "4.99";
  g.months = 1;
  g.firstCharge = "2027-01-07";
  return TrialOffer(std::make_shared<const GatewayTrialOffer>(g), std::move(country));
}

class TrialWelcomeScreens : public testing::ScreenTest {
 protected:
  // The four choices do nothing here, so the welcome stays on screen while it is photographed;
  // only its being shown is counted.
  Widget welcome(std::string country) {
    const auto none = [] {};
    return MakeTrialWelcomeBanner({.offer = trialScreensOffer(std::move(country)),
                                   .onTry = none,
                                   .onOneTime = none,
                                   .onLater = none,
                                   .onClose = none,
                                   .onShown = [this] { ++shown; }});
  }
  // Runs on across the welcomes of one test: 1 after the first and 2 after the second, so one
  // drawn twice would be noticed.
  int shown = 0;
};

TEST_F(TrialWelcomeScreens, TheWelcomeInItsTrialAndCryptoOnlyForms) {
  open("Trial welcome", welcome("NL"));
  ASSERT_TRUE(settleOn("trial-offer-primary"));
  EXPECT_TRUE(driver->find("trial-offer-buy-once"));
  // The emblem carries the logo: no empty disc.
  EXPECT_EQ(driver->missingArt(), std::vector<std::string>{});
  // The wire's form of the date must not reach the screen; it reads as a day of the locale.
  EXPECT_FALSE(driver->shows("2027-01-07"));
  EXPECT_TRUE(driver->shows("Jan 7, 2027"));
  EXPECT_GT(shoot("trial_welcome.png", kTrialScreensGradientEnd, 24), 0.01);
  EXPECT_EQ(shown, 1);
  // Both forms share their keys, so the first welcome is left before the second opens; otherwise
  // settleOn could be met by the old one.
  backToFirst();
  // The untrimmed country goes straight into TrialOffer, without the JSON form, and still has to
  // give the crypto-only welcome.
  open("Trial welcome crypto", welcome(" ir "));
  ASSERT_TRUE(settleOn("trial-offer-primary"));
  EXPECT_FALSE(driver->find("trial-offer-buy-once"));
  EXPECT_GT(shoot("trial_welcome_crypto.png", kTrialScreensGradientEnd, 24), 0.01);
  EXPECT_EQ(shown, 2);
}

TEST_F(TrialWelcomeScreens, TheCancelDialogEmptyAndWithBothOffers) {
  auto answer = showCancelReasonDialog(*page, "Your 2 VPNs stay until January 19, 2027.",
                                       "recurring-cancel-confirm", "Cancel subscription",
                                       "Keep subscription", true, "Cancel the subscription?");
  ASSERT_TRUE(settleOn("cancel-reason-not_working"));
  EXPECT_GT(shoot("cancel_reason_empty.png", kTrialScreensCard, 3), 0.01);
  // Choosing this reason brings up both the check and the help offer, because the dialog was
  // opened with its offer flag set to true.
  ASSERT_TRUE(driver->tap("cancel-reason-not_working"));
  ASSERT_TRUE(settleOn("cancel-retention-check"));
  EXPECT_TRUE(driver->find("cancel-retention-help"));
  // The offers sit under the comment: scrolled into view as a user would.
  const Offset over = driver->find("cancel-reason-too_expensive")->globalRect().center();
  host->view().pointerScroll(over, {0, 600});
  settle();
  EXPECT_GT(shoot("cancel_reason_not_working.png", kTrialScreensCard, 3), 0.01);
  // Keeping the subscription yields no value even though a reason was already chosen, so the
  // caller cannot take it for a cancellation.
  ASSERT_TRUE(driver->tap("cancel-reason-keep"));
  // The answer is read only after the dialog has gone, when its task must be finished.
  ASSERT_TRUE(settleWithout("cancel-reason-keep"));
  ASSERT_TRUE(answer.done());
  EXPECT_EQ(answer.get(), std::nullopt);
}

TEST_F(TrialWelcomeScreens, TheProtocolWarning) {
  // false asks for the switch wording; the answer true below comes from the continue button and
  // not from this flag.
  auto answer = showRuProtocolWarningDialog(*page, false);
  ASSERT_TRUE(settleOn("ru-protocol-warning-keep-kestrix"));
  EXPECT_GT(shoot("ru_protocol_warning.png", kTrialScreensCard, 3), 0.01);
  ASSERT_TRUE(driver->tap("ru-protocol-warning-continue"));
  ASSERT_TRUE(settleWithout("ru-protocol-warning"));
  ASSERT_TRUE(answer.done());
  EXPECT_EQ(answer.get(), std::optional<bool>(true));
}

}  // namespace
}  // namespace quelvo
