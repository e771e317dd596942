// The placeholder home's logout: shown only while signed in, confirmed first, a refusal in red.
#include "pages/placeholder_home_page.h"
#include "session_harness.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

class PlaceholderLogoutTest : public SessionTest {
 protected:
  PlaceholderLogoutTest() {
    // Comes before the first pump, so the logout button that confirm() taps is already in the
    // first frame.
    signIn(token("acc-a", "a"), "RA");
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [](BuildContext&, const RouteSettings&) { return PlaceholderHome(); }}},
         .root = true}));
  }
  // Takes the key of the dialog button to tap, so it serves cancelling too. A failed assertion
  // here ends only this helper, not the calling test.
  void confirm(const char* key) {
    tester.tap(Key("placeholder-home-logout"));
    tester.pumpAndSettle();
    ASSERT_TRUE(dialogShown(tester));
    tester.tap(Key(key));
    tester.pumpAndSettle();
  }
  // Pumps on every poll, because a change in the widgets appears only once a frame has been built.
  bool settleUntil(const std::function<bool()>& done) {
    return waitFor([&] {
      tester.pump();
      return done();
    });
  }
  // Runs on the fixture's clock, so frames and session timers advance together.
  WidgetTester tester{&clock};
};

TEST_F(PlaceholderLogoutTest, AConfirmedLogoutSignsOutAndHidesTheButton) {
  backend->on("POST", "/logout", FakeResponse::success());
  ASSERT_TRUE(tester.exists(Key("placeholder-home-logout")));
  confirm("placeholder-home-logout-confirm");
  // The logout finishes asynchronously, so the test waits for the sign-out before it looks for the
  // vanished button.
  ASSERT_TRUE(settleUntil([] { return !MyAPI::auth(); }));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(Key("placeholder-home-logout")));
  EXPECT_FALSE(tester.exists(Key("placeholder-home-logout-failure")));
  EXPECT_EQ(keyring->values.count("access_token"), 0u);
  EXPECT_EQ(backend->requests("/logout").size(), 1u);
}

TEST_F(PlaceholderLogoutTest, CancellingSendsNothingAndARefusalShowsInRed) {
  backend->on("POST", "/logout", FakeResponse::refusal(500, "down"));
  confirm(kConfirmDialogCancelKey);
  EXPECT_TRUE(backend->requests("/logout").empty());

  // Opening the dialog again also shows that cancelling closed it and left the button usable.
  confirm("placeholder-home-logout-confirm");
  ASSERT_TRUE(settleUntil([&] { return tester.exists(Key("placeholder-home-logout-failure")); }));
  EXPECT_EQ(tester.colorOf(Key("placeholder-home-logout-failure")), kDangerColor);
  EXPECT_TRUE(MyAPI::auth());
  EXPECT_TRUE(tester.exists(Key("placeholder-home-logout")));
}

}  // namespace
}  // namespace quelvo::testing
