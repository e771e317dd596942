// Saves nopay_yours_switched.png and nopay_yours_ready.png in the build folder: the page after a
// purchase of the tested route, once with the own service connected (a pair with local direct)
// and once when it did not connect in time (a single).
#include <gtest/gtest.h>

#include "features/nopay/checkout/nopay_yours_page.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"
#include "utils/page_registry.h"

namespace quelvo::testing {
namespace {

// The check mark's green and the primary button's blue.
constexpr uint32_t kYoursGreen = 0x6FD39B;
constexpr uint32_t kYoursBlue = 0x3B82F6;

NopayOrderPlan yoursPlan(bool pair) {
  NopayOrderPlan p;
  p.pair = pair;
  p.countryCode = "DE";
  p.countryName = "Germany";
  p.cityName = "Berlin";
  if (pair) p.entryCityName = "Moscow";
  return p;
}

class NopayYoursShots : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    ScreenTest::SetUp();
  }
  void show(NopayYoursArgs args) {
    open(kNopayYoursPageRoute, pages().build(kNopayYoursPageRoute, args));
    ASSERT_TRUE(settleOn("nopay-yours-go"));
  }

  FakeNopayEngine engine;
};

TEST_F(NopayYoursShots, SwitchedAndReady) {
  show({&engine, yoursPlan(true), /*switched=*/true, /*direct=*/true});
  EXPECT_TRUE(driver->shows(tr("nopay.a4.yours_text_direct")));
  EXPECT_TRUE(driver->shows(tr("nopay.a.row_entry", {{"city", "Moscow"}})));
  EXPECT_GT(shoot("nopay_yours_switched.png", kYoursGreen, 12), 0.001) << "the check mark shows";
  EXPECT_GT(shoot("nopay_yours_switched.png", kYoursBlue, 8), 0.01) << "the button shows";
  backToFirst();

  show({&engine, yoursPlan(false), /*switched=*/false, /*direct=*/false});
  EXPECT_TRUE(driver->shows(tr("nopay.a4.yours_text_ready")));
  EXPECT_FALSE(driver->shows(tr("nopay.a4.yours_text_direct")));
  EXPECT_GT(shoot("nopay_yours_ready.png", kYoursGreen, 12), 0.001);
  ASSERT_TRUE(driver->tap("nopay-yours-go"));
  EXPECT_TRUE(settleWithout("nopay-yours-go"));
}

}  // namespace
}  // namespace quelvo::testing
