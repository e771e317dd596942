// The referral QR sheet: the link's code at 210 on its white box and the code under it.
#include "widgets/referral_qr_sheet.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"

namespace quelvo::testing {
namespace {

TEST(ReferralQrSheet, ShowsTheCodeSquareAndTheReferralCode) {
  WidgetTester tester;
  tester.pumpWidget(ReferralQrSheet("https://quelvovpn.example/r/QVDEMO42", "QVDEMO42"));
  ASSERT_TRUE(tester.exists(Key("referral-qr")));
  const Size box = tester.sizeOf(Key("referral-qr"));
  EXPECT_EQ(box.width, 210 + 24);
  EXPECT_EQ(box.height, 210 + 24);
  EXPECT_EQ(tester.textOf(Key("referral-qr-code")), "QVDEMO42");
}

}  // namespace
}  // namespace quelvo::testing
