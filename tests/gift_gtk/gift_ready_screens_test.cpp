// The gift page in a real window under Xvfb, each saved in the build directory:
// gift_ready_paid.png (just paid, with the code, the share grid and a scheduled e-mail),
// gift_ready_unpaid.png, gift_ready_activated.png, gift_ready_wide.png (1000 px),
// gift_ready_delivery.png (the e-mail dialog) and gift_ready_qr.png (the QR sheet).
#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "features/gift/gift_card_view.h"
#include "features/gift/gift_ready_page.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// Shows the page of one sample gift in its different states and saves a picture of each. The
// sample is a complete paid gift; a test passes only the keys it changes, which are merged in
// before Gift::fromJson() reads the result. The fixture signs the buyer in and makes link lookups
// return at once. The first test starts at the normal window size and then widens the window,
// while the second is wide from the start, so the order of its steps matters.
Gift readyScreenGift(json extra = json::object()) {
  json g = {{"id", 7},
            {"status", "paid"},
            {"term_months", 3},
            {"recipient_name", "Ann"},
            {"message", "Stay safe online!"},
            {"sender_name", "Bob"},
            {"lang", "en"},
            {"design", "party"},
            {"code", "ABCDEFGHIJKLMNOP"},
            {"link", "https://quelvo.test/gift/ABCDEFGHIJKLMNOP"},
            {"expires_at", "2027-12-01T10:00:00Z"},
            {"refundable", true},
            {"delivery",
             {{"email", "ann@example.com"},
              {"status", "scheduled"},
              {"send_at", "2026-12-24T08:00:00Z"}}}};
  // Replaces whole top-level keys: {"delivery", nullptr} removes the address, status and time
  // together, while {"status", "activated"} leaves everything else as it was.
  g.update(extra);
  return Gift::fromJson(g);
}

class GiftReadyScreens : public ScreenTest {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    GiftCardStrings::resetForTest();
    GiftReadyPage::resetForTest();
    // Hands each link back unchanged in a task that is already finished. It comes after the reset
    // above so that it stays in force.
    GiftReadyPage::resolveLink = [](std::string link) { return readyTask(std::move(link)); };
    ScreenTest::SetUp();
    // The buyer's own page: a share ends silently without a signed-in account.
    fakes::JwtClaims c;
    // One hour from now, so the token is valid on any day the test runs.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "C-1001";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    MyAPI::_raiseAccountRevision();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    // Drops the link resolver set for the test, so that later tests do not inherit it.
    GiftReadyPage::resetForTest();
    GiftCardStrings::resetForTest();
    MyAPI::resetForTest();
  }
  void resize(int width, int height) {
    // GTK does not let gtk_window_resize() change a window that is not resizable, so this comes
    // first.
    gtk_window_set_resizable(GTK_WINDOW(win), TRUE);
    gtk_widget_set_size_request(host->widget(), width, height);
    gtk_window_resize(GTK_WINDOW(win), width, height);
    // The new size is not in effect when gtk_window_resize() returns, so the main loop has to run
    // until both measures of the allocation match exactly.
    ASSERT_TRUE(runMainLoopUntil([&] {
      return gtk_widget_get_allocated_width(win) == width &&
             gtk_widget_get_allocated_height(win) == height;
    }));
    settle();
  }

  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
};

TEST_F(GiftReadyScreens, EachStatusAndTheWideLayout) {
  open("Gift Ready Page", MakeGiftReadyPage(readyScreenGift(), true));
  ASSERT_TRUE(settleOn("gift-share-grid"));
  EXPECT_GT(shoot("gift_ready_paid.png", 0xC2407F, 40), 0.02);  // the party card
  backToFirst();

  // The code is emptied along with the status, so the sample is a gift that has no code to hand
  // out yet.
  open("Gift Ready Page",
       MakeGiftReadyPage(readyScreenGift({{"status", "pending_payment"}, {"code", ""}}), false));
  ASSERT_TRUE(settleOn("gift-ready-delete"));
  EXPECT_GT(shoot("gift_ready_unpaid.png", 0xF2C46D, 30), 0.0005);  // the amber hint
  backToFirst();

  // Adds who used the gift and when; the code and the delivery of the sample stay.
  open("Gift Ready Page",
       MakeGiftReadyPage(readyScreenGift({{"status", "activated"},
                                          {"recipient_masked", "a***@example.com"},
                                          {"activated_at", "2026-12-05T09:00:00Z"}}),
                         false));
  ASSERT_TRUE(settleOn("gift-ready-status"));
  EXPECT_GT(shoot("gift_ready_activated.png", 0xC2407F, 40), 0.02);
  backToFirst();

  // Done with the previous page closed, so the next one is laid out at 1000 pixels from the start.
  // The wait for gift-ready-wide proves that the width changed the layout.
  resize(1000, 720);
  open("Gift Ready Page", MakeGiftReadyPage(readyScreenGift(), false));
  ASSERT_TRUE(settleOn("gift-ready-wide"));
  EXPECT_GT(shoot("gift_ready_wide.png", 0x2AABEE, 20), 0.0002);  // the Telegram tile
}

TEST_F(GiftReadyScreens, TheQrSheetAndTheDeliveryDialog) {
  resize(1000, 900);  // the wide layout: the grid and the delivery box in view
  // With no delivery planned, the page offers the button that opens the e-mail dialog.
  open("Gift Ready Page", MakeGiftReadyPage(readyScreenGift({{"delivery", nullptr}}), false));
  ASSERT_TRUE(settleOn("gift-share-qr"));
  ASSERT_TRUE(driver->tap("gift-share-qr"));
  ASSERT_TRUE(settleOn("gift-qr-code"));
  EXPECT_GT(shoot("gift_ready_qr.png", 0x0A1225, 10), 0.005);
  rootNavigator()->pop();
  // The sheet covers the page, so it must be gone before the button below it is tapped.
  ASSERT_TRUE(settleWithout("gift-qr-code"));

  ASSERT_TRUE(driver->tap("gift-ready-delivery-button"));
  ASSERT_TRUE(settleOn("gift-delivery-dialog"));
  EXPECT_GT(shoot("gift_ready_delivery.png", 0x13233F, 10), 0.02);
}

}  // namespace
}  // namespace quelvo::testing
