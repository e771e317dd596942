// The page that invites guests and the share sheet against the fake backend: saves
// share_vpn_link.png (QR code and short address), share_vpn_email.png (the e-mail form),
// share_vpn_refused.png (a full share) and share_sheet.png in the build directory.
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/settings/share_vpn_page.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "support/screen_shots.h"
#include "widgets/share_sheet/share_sheet.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// A Frankfurt service with just the fields set here; everything else keeps the defaults of
// ActiveServiceFields. The result is const, so the page can share it but not change it.
ActiveServicePtr shareScreensService() {
  ActiveServiceFields f;
  f.id = "1480";
  f.location = "de-fra";
  f.countryNames = {{"en", "Germany"}};
  f.cityNames = {{"en", "Frankfurt"}};
  f.ipv4 = "185.12.40.7";
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}

// Signs in during SetUp, unlike a fixture that leaves it to the test, because each page opened
// here needs a session.
class ShareVpnScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // After a skip backend stays null and no token is set; TearDown relies on neither.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    Prefs::resetForTest();
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    fakes::JwtClaims c;
    // Expiry is in whole seconds since the epoch, one hour ahead of the scheduler's clock.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "demo@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    // One share and no invites: this is where the count of 1 that the test looks for comes from.
    // The empty list is spelled json::array() so that it is an array and not null or an object.
    backend->on("GET", "/shares",
                FakeResponse::success(
                    {{"shares", {{{"id", 1}, {"scope", "account"}}}}, {"invites", json::array()}}));
  }
  void TearDown() override {
    ScreenTest::TearDown();
    MyAPI::resetForTest();
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

// Nothing is tapped before the QR code or the refusal appears, so opening the page is what asks
// for the invite. The answer for "/shares/invites" therefore has to be registered before each
// open.
TEST_F(ShareVpnScreens, LinkEmailFormRefusalAndShareSheet) {
  backend->on(
      "POST", "/shares/invites",
      FakeResponse::success(
          {{"invite_id", 601},
           {"url", "https://quelvovpn.test/s/QuelvoSimShareInvite_demo-to-second-account"}}));
  open("Share VPN Page", MakeShareVpnPage(shareScreensService()));
  ASSERT_TRUE(settleOn("share-vpn-qr"));
  // Waited for separately, because the count comes from "/shares" and the QR code from
  // "/shares/invites"; seeing one does not prove that the other has arrived.
  ASSERT_TRUE(settleUntil([&] {
    return driver->shows(tr("share_manage_count", {{"used", "1"}}));
  }));
  EXPECT_GT(shoot("share_vpn_link.png", 0xFFFFFF, 20), 0.03);  // the QR tile

  host->view().pointerScroll({200, 400}, {0, 400});  // down to the buttons
  // Lets the scroll come to rest, so that the tap hits the button where it is drawn.
  settle();
  ASSERT_TRUE(driver->tap("share-vpn-email-open"));
  ASSERT_TRUE(settleOn("share-vpn-email"));
  ASSERT_TRUE(driver->type("share-vpn-email", "friend@example.test"));
  settle();
  EXPECT_GT(shoot("share_vpn_email.png", 0x4B6EF0, 30), 0.001);
  backToFirst();

  // Replaces the successful answer. The page has to be opened anew to meet it, as the first one
  // already had its link.
  backend->on("POST", "/shares/invites", FakeResponse::refusal(409, "full", "share_limit"));
  open("Share VPN Page", MakeShareVpnPage(shareScreensService()));
  ASSERT_TRUE(settleOn("share-vpn-new-link"));
  EXPECT_TRUE(driver->shows(tr("share_limit_reached")));
  EXPECT_GT(shoot("share_vpn_refused.png", 0xF06B6B, 30), 0.0003);
  backToFirst();

  // The task stays pending while the sheet is open, so it is kept in a variable and not waited for
  // here; waiting would block before the picture is taken.
  Task<ShareSheetResult> sharing = showShareSheet(
      *page, tr("share_message_text", {{"url", "https://quelvovpn.test/s/QuelvoSimShare"}}),
      tr("share_vpn"));
  ASSERT_TRUE(settleOn("share-sheet-copy"));
  EXPECT_GT(shoot("share_sheet.png", 0xE6EDF8, 30), 0.0005);
  rootNavigator()->maybePop();
  // Dismissing the sheet without a choice must also finish the task, or a caller waiting for the
  // result would hang.
  EXPECT_TRUE(settleUntil([&] { return sharing.done(); }));
}

}  // namespace
}  // namespace quelvo::testing
