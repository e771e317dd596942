// The home referral button follows sign-in and sign-out at once and opens through its action.
#include "widgets/referral_button.h"

#include <gtest/gtest.h>

#include "services/my_api/my_api.h"
#include "testing/widget_tester.h"

namespace quelvo::testing {
namespace {

// Follows one pumped button through sign-in and sign-out. The helper sets the token, or clears it
// when given none, and then raises the account revision; a pump() has to follow before the tree is
// checked.
void referralButtonSignIn(std::optional<std::string> token) {
  MyAPI::_setAccessToken(std::move(token));
  MyAPI::_raiseAccountRevision();
}

TEST(ReferralButton, ShowsOnlyWhileSignedInAndOpensOnTap) {
  // A token left by an earlier test would show the button before the first check.
  MyAPI::resetForTest();
  WidgetTester tester;
  int opened = 0;
  tester.pumpWidget(Center(ReferralButton([&opened](BuildContext&) { ++opened; })));
  EXPECT_FALSE(tester.exists(Key("home-referral")));
  referralButtonSignIn("token-1");
  tester.pump();
  ASSERT_TRUE(tester.exists(Key("home-referral")));
  EXPECT_EQ(tester.sizeOf(Key("home-referral")).width, 48);
  tester.tap(Key("home-referral"));
  EXPECT_EQ(opened, 1);
  referralButtonSignIn(std::nullopt);
  tester.pump();
  EXPECT_FALSE(tester.exists(Key("home-referral")));
  MyAPI::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
