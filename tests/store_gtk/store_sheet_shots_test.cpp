// The store-unavailable sheet in a real window; saves store_unavailable_site.png and
// store_unavailable_pay_here.png.
#include <gtest/gtest.h>

#include "support/screen_shots.h"
#include "widgets/others/primary_background.h"
#include "widgets/store_unavailable_sheet.h"

namespace quelvo {
namespace {

// Opens the same sheet twice in one window, first without and then with ways to pay on the spot,
// and shoots each once a control of that variant has settled.
constexpr uint32_t kStoreSheetShotBackground = 0x0A1220;  // the sheet's own colour

// With payHere false, payMethods and onPayHere keep their defaults. With true, the id "sbp" is the
// ending of the key the test waits for, "store-unavailable-pay-sbp", so change both together.
Widget storeSheetShot(bool payHere) {
  auto sheet = std::make_shared<StoreUnavailableSheet>();
  sheet->store = "Google Play";
  sheet->methods = {"Card", "Crypto", "PayPal"};
  sheet->siteUrl = "https://example.invalid/sign-in";
  if (payHere) {
    sheet->payMethods = {{"sbp", "SBP"}, {"card", "Bank card"}, {"sberpay", "SberPay"}};
    sheet->onPayHere = [](std::optional<std::string>) { return readyTask(); };
  }
  return PrimaryBackground(Widget(sheet));
}

class StoreSheetShots : public testing::ScreenTest {};

// ASSERT ends the test before a sheet that never settled is shot; a failed EXPECT still lets the
// second variant run.
TEST_F(StoreSheetShots, BothVariants) {
  open("Store unavailable", storeSheetShot(false));
  ASSERT_TRUE(settleOn("store-unavailable-open-site"));
  EXPECT_GT(shoot("store_unavailable_site.png", kStoreSheetShotBackground, 3), 0.05);
  backToFirst();
  open("Store unavailable here", storeSheetShot(true));
  ASSERT_TRUE(settleOn("store-unavailable-pay-sbp"));
  EXPECT_GT(shoot("store_unavailable_pay_here.png", kStoreSheetShotBackground, 3), 0.05);
}

}  // namespace
}  // namespace quelvo
