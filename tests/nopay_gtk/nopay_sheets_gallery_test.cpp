// Saves nopay_sheet_used_guest.png, nopay_sheet_other_vpn.png, nopay_dialog_sysext_approval.png,
// nopay_dialog_permission.png and nopay_snackbar_restored.png in the build folder.
#include <gtest/gtest.h>

#include <memory>

#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/screens/nopay_unavailable_sheets.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

// The kit's sheet surface and blue, as the shots should show them.
constexpr uint32_t kSheetSurface = 0x121A2C;
constexpr uint32_t kKitBlue = 0x3B82F6;
// The toolkit's snack bar surface.
constexpr uint32_t kSnackBarSurface = 0x323232;

class NopaySheetsGallery : public ScreenTest {
 protected:
  // The fake engine is put in place before the base class sets up, so whatever is built there
  // already finds it. The reset comes first because Nopay holds its engine in static state that an
  // earlier test may have changed.
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    Nopay::setEngine(engine);
    ScreenTest::SetUp();
  }
  // The reverse order of SetUp: the base class tears down while the fake engine is still set, and
  // only then is the static state cleared.
  void TearDown() override {
    ScreenTest::TearDown();
    Nopay::resetForTest();
  }
  // The restored notice at the end of the test is a snack bar, so the navigator is wrapped in a
  // host for it.
  Widget around(Widget navigator) override { return SnackBarHost(std::move(navigator), true); }

  // Closes the modal on top (as the back key would) and waits until the page is alone again.
  void closeTop() {
    rootNavigator()->pop();
    // One route left means that only the page itself remains, so the next sheet or dialog opens on
    // a bare page.
    settleUntil([] { return rootNavigator()->routes().size() == 1; });
  }

  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
};

TEST_F(NopaySheetsGallery, TheUnavailableSheetsTheDialogsAndASnackBar) {
  // The call returns a task at once while the sheet stays open; the task ends when the sheet
  // closes, with the action that was tapped.
  auto used = showNopayUnavailable(*page, *engine, NopayUnavailableKind::used, true);
  ASSERT_TRUE(settleOn("nopay-unavailable-used"));
  EXPECT_TRUE(driver->shows(npTr("used_text_week")));
  EXPECT_GT(shoot("nopay_sheet_used_guest.png", kSheetSurface, 4), 0.05) << "the sheet shows";
  ASSERT_TRUE(driver->tap("nopay-unavailable-signup"));
  settleUntil([&] { return used.done(); });
  ASSERT_TRUE(used.done());
  EXPECT_EQ(used.get(), NopayUnavailableAction::signup);

  auto other = showNopayUnavailable(*page, *engine, NopayUnavailableKind::otherVpn);
  ASSERT_TRUE(settleOn("nopay-unavailable-otherVpn"));
  EXPECT_TRUE(driver->shows(npTr("other_vpn_go")));
  EXPECT_GT(shoot("nopay_sheet_other_vpn.png", kKitBlue, 6), 0.005) << "the continue button shows";
  closeTop();
  // Closing without a choice must end the task too, or a caller waiting on it would hang.
  ASSERT_TRUE(other.done());

  auto approval = NopayDialogs::sysext(*page, engine->ui(), NopaySysextIssue::approval);
  ASSERT_TRUE(settleOn("nopay-sysext-retry"));
  EXPECT_TRUE(driver->shows(npTr("sysext_approval_title")));
  EXPECT_GT(shoot("nopay_dialog_sysext_approval.png", kKitBlue, 6), 0.01)
      << "the retry button shows";
  ASSERT_TRUE(driver->tap("nopay-sysext-retry"));
  settleUntil([&] { return approval.done(); });
  ASSERT_TRUE(approval.done());
  // Retry answers true, in contrast to the permission dialog below, which is dismissed.
  EXPECT_TRUE(approval.get());

  auto permission = NopayDialogs::permission(*page, engine->ui());
  ASSERT_TRUE(settleOn("nopay-perm-retry"));
  EXPECT_TRUE(driver->shows(npTr("perm_allow")));
  EXPECT_GT(shoot("nopay_dialog_permission.png", kKitBlue, 6), 0.01) << "the allow button shows";
  closeTop();
  ASSERT_TRUE(permission.done());
  // A dialog closed with no button tapped counts as a no.
  EXPECT_FALSE(permission.get());

  NopaySnackbars::restored(*page, engine->ui(), 75);
  ASSERT_TRUE(settleOn("nopay-snackbar-restored"));
  // The 75 seconds passed above are shown as minutes and seconds: 75 = 1 * 60 + 15, so 01:15.
  EXPECT_TRUE(driver->shows("01:15"));
  EXPECT_GT(shoot("nopay_snackbar_restored.png", kSnackBarSurface, 4), 0.02)
      << "the snack bar shows";
}

}  // namespace
}  // namespace quelvo::testing
