// The past-due sheet in a real 400 x 720 window: saves pastdue_both.png, pastdue_pay_once.png,
// pastdue_rebind.png and pastdue_no_date.png.
#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "foundation/json_util.h"
#include "support/screen_shots.h"
#include "widgets/checkout/past_due_payment_sheet.h"
#include "widgets/others/primary_background.h"

namespace quelvo {
namespace {

constexpr uint32_t kPastDueScreensCard = 0x111E36;

class PastDueScreens : public testing::ScreenTest {};

TEST_F(PastDueScreens, TheFourForms) {
  // One row for each picture. rebind and payOnce choose which payment callbacks the sheet is
  // given, and date decides between two sets of options further down.
  struct Form {
    const char* shot;
    bool rebind, payOnce, date;
  };
  const Form forms[] = {{"pastdue_both.png", true, true, true},
                        {"pastdue_pay_once.png", false, true, true},
                        {"pastdue_rebind.png", true, false, true},
                        {"pastdue_no_date.png", true, true, false}};
  const auto until = parseLenientDate("2027-01-05T12:00:00");
  for (const auto& f : forms) {
    SCOPED_TRACE(f.shot);
    // others and chargeNow both follow date: the three dated rows get 0 and true, the last row
    // gets 1 and false. So pastdue_no_date.png differs from pastdue_both.png in three options, not
    // only in the missing accessUntil.
    PastDuePaymentSheetOptions o{.placeTitle = "Netherlands · Amsterdam",
                                 .countryCode = "nl",
                                 .ipv4 = "203.0.113.10",
                                 .subscriptionId = 601,
                                 .priceLine = "Total: 4.99 USD every 1 mo",
                                 .others = f.date ? 0 : 1,
                                 .chargeNow = f.date};
    if (f.date) o.accessUntil = until->time;
    // The sheet learns which ways to pay exist from which callbacks are set; onLater and onClose
    // are set in every row.
    if (f.rebind) o.onRebind = [] {};
    if (f.payOnce) o.onPayOnce = [] {};
    o.onLater = [] {};
    o.onClose = [] {};
    open("Past due", PrimaryBackground(MakePastDuePaymentSheet(o)));
    // ASSERT leaves the test at once, so a form that never settles also stops the pictures after
    // it.
    ASSERT_TRUE(settleOn("pastdue-later"));
    EXPECT_GT(shoot(f.shot, kPastDueScreensCard, 3), 0.05);
    backToFirst();
  }
}

}  // namespace
}  // namespace quelvo
