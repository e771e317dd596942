// The inbox in a real window against the fake backend: the notice sheet as a plain notice, with
// a call to action and with a three-button offer; the page with its chips, in hidden mode and
// empty; the popup with its alternative; the bell with "9+". Saves inbox_*.png.
#include <chrono>

#include "fakes/fake_backend.h"
#include "fakes/inbox_routes.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/json_util.h"
#include "pages/announcements_page.h"
#include "pages/inbox_filters.h"
#include "services/announcements/announcements.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/my_api.h"
#include "services/notifications/notice_offer.h"
#include "services/notifications/reminder_log.h"
#include "support/screen_shots.h"
#include "widgets/announcement_bell.h"
#include "widgets/announcements/announcement_popup.h"
#include "widgets/announcements/upsell_alt_button.h"
#include "widgets/notification_sheet/notice_sheets.h"

namespace quelvo::testing {
namespace {

// Ages are taken from the real clock, so the pictures show the same relative age on whatever day
// they are made.
std::string inboxShotsAgo(std::chrono::minutes ago) {
  return isoUtc(std::chrono::system_clock::now() - ago);
}

// Each test gets its own fake backend and a signed-in account "acc-1". Data is put into inbox, the
// backend's routes serve it to MyAPI, and the widgets show what came back. Tests wait for a key or
// a text before each shot, since the rows arrive asynchronously.
class InboxScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Without a host there is no window to draw in, so the rest is skipped and backend stays null.
    // TearDown copes with that, as resetting an empty pointer does nothing.
    if (!host) return;
    // These services keep process-wide state, so leftovers of an earlier test are dropped before
    // the new backend is connected.
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    Announcements::resetForTest();
    ServerNotifications::resetForTest();
    ReminderLog::resetForTest();
    backend = fakes::FakeBackend::started();
    // Any request with a bearer token belongs to "acc-1", and one without a token to nobody. The
    // token set below and the rows in seed() use the same name; if they differed, the inbox would
    // come back empty.
    fakes::installInboxRoutes(*backend, inbox, [](const fakes::FakeRequest& r) {
      return r.bearer() ? std::string("acc-1") : std::string();
    });
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "acc-1", .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
    installNoticeSheets();
  }
  void TearDown() override {
    // The base class tears down first, while the backend still stands. Only then is the backend
    // destroyed and the service state reset.
    ScreenTest::TearDown();
    CheckoutActionSeams::resetForTest();
    backend.reset();
    Announcements::resetForTest();
    ServerNotifications::resetForTest();
    MyAPI::resetForTest();
  }
  // Fills the account with one release, one promo, one renewal notice and one hidden announcement.
  // The hidden one is kept in a list of its own, so its title shows only after the page switches
  // to hidden mode. Call it before the page opens, so that the first load finds the rows.
  void seed() {
    using std::chrono::minutes;
    // The routes share this data, so the lock is held until the whole set is in place and no
    // request sees half of it.
    std::lock_guard lock(inbox->mu);
    auto& owner = inbox->of("acc-1");
    auto release =
        fakes::inboxAnnouncementRow(1, "New locations in Asia", inboxShotsAgo(minutes(30)));
    release["kind"] = "release";
    release["body"] = "Tokyo, Seoul and Singapore are ready on every plan.";
    auto promo =
        fakes::inboxAnnouncementRow(2, "Share your VPN", inboxShotsAgo(minutes(600)), true);
    promo["kind"] = "promo";
    promo["body"] = "Shared plans let up to five people use one subscription.";
    owner.announcements = nlohmann::json::array({release, promo});
    auto renewal =
        fakes::inboxNotificationRow(11, "Your plan renews in 3 days", inboxShotsAgo(minutes(90)));
    renewal["body"] = "Renew now to keep your address.";
    owner.notifications = nlohmann::json::array({renewal});
    owner.hiddenAnnouncements = nlohmann::json::array({fakes::inboxAnnouncementRow(
        3, "Planned maintenance", inboxShotsAgo(minutes(3000)), true)});
  }
  // The surface from snapshot() belongs to the caller, so it is destroyed here after it has been
  // saved.
  void shot(const char* name) {
    cairo_surface_t* s = snapshot(name);
    save(s, name);
    cairo_surface_destroy(s);
  }

  std::shared_ptr<fakes::InboxFakeData> inbox = std::make_shared<fakes::InboxFakeData>();
  std::unique_ptr<fakes::FakeBackend> backend;
  // Stands for the owner whose life the offer's Alive token follows; as a fixture member it lasts
  // through the test body.
  std::shared_ptr<int> pageOwner = std::make_shared<int>(0);
};

TEST_F(InboxScreens, TheNoticeSheetPlainWithACallToActionAndWithAnOffer) {
  (void)showNotificationText(*page, "Your server restarted after maintenance. Everything is back.",
                             "Server is back");
  ASSERT_TRUE(settleOn("notification-sheet"));
  shot("inbox_sheet_plain.png");
  rootNavigator()->pop();
  // All three sheets carry the same key, so the old one must be gone before the next opens.
  // Otherwise the next wait could be met by the old sheet.
  ASSERT_TRUE(settleWithout("notification-sheet"));

  Announcement a;
  a.id = 5;
  a.kind = "promo";
  a.title = "Share your VPN with family";
  a.body = "Shared plans let up to five people use one subscription.";
  a.published = std::chrono::system_clock::now();
  // Label and link are set and the slug is left empty, so the sheet shows the ordinary button and
  // not an offer.
  a.ctaLabel = "See shared plans";
  a.ctaUrl = "https://example.org/shared";
  (void)openAnnouncement(*page, a);
  ASSERT_TRUE(settleOn("notice-sheet-cta"));
  shot("inbox_sheet_cta.png");
  rootNavigator()->pop();
  ASSERT_TRUE(settleWithout("notification-sheet"));

  // The result is optional, so it is asserted before the offer is read.
  const auto offer = noticeOfferFor("zero_service_nudge", std::nullopt);
  ASSERT_TRUE(offer);
  ASSERT_EQ(offer->buttons.size(), 3u);
  (void)showNoticeOffer(page, Alive(pageOwner), std::chrono::system_clock::now(),
                        "Pick a plan to get online again.", *offer, "bell", "No active servers");
  ASSERT_TRUE(settleOn("notice-action-shared"));
  EXPECT_TRUE(driver->find("notice-action-free") != nullptr);
  EXPECT_TRUE(driver->find("notice-action-trial") != nullptr);
  shot("inbox_sheet_offer.png");
}

TEST_F(InboxScreens, ThePageWithChipsInHiddenModeAndEmpty) {
  seed();
  open("Announcements Page", MakeAnnouncementsPage());
  // Waits for a seeded title and not just for the page, because the page can stand before its rows
  // have loaded.
  ASSERT_TRUE(settleUntil([&] { return driver->shows("New locations in Asia"); }));
  EXPECT_TRUE(driver->find(inboxFilterKey(InboxFilter::services)) != nullptr);
  shot("inbox_page.png");

  ASSERT_TRUE(driver->tap("inbox-hidden-toggle"));
  ASSERT_TRUE(settleUntil([&] { return driver->shows("Planned maintenance"); }));
  EXPECT_TRUE(driver->find("inbox-mark-all-read") == nullptr);
  shot("inbox_page_hidden.png");

  // Leaves hidden mode again. The mark-all button is missing there, so its return shows that the
  // normal list is back before a chip is tapped.
  ASSERT_TRUE(driver->tap("inbox-hidden-toggle"));
  ASSERT_TRUE(settleOn("inbox-mark-all-read"));
  // Nothing of the seed is about services (the chip row is wider than the window; this chip shows).
  ASSERT_TRUE(driver->tap(inboxFilterKey(InboxFilter::services)));
  ASSERT_TRUE(settleOn("inbox-empty"));
  shot("inbox_page_empty.png");
}

TEST_F(InboxScreens, ThePopupWithItsAlternativeAndTheBell) {
  {
    // The lock ends with this block, before the refresh, so it is not held while the backend
    // answers. Twelve rows, ids 40 to 51, are more than the nine the badge can count, hence "9+".
    std::lock_guard lock(inbox->mu);
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 12; ++i)
      rows.push_back(fakes::inboxAnnouncementRow(40 + i, "News " + std::to_string(i),
                                                 inboxShotsAgo(std::chrono::minutes(5 + i))));
    inbox->of("acc-1").announcements = rows;
  }
  Task<void> refreshing = Announcements::refresh(true);
  // The refresh needs the main loop to make progress, and the bell's count depends on it, so it is
  // finished before anything opens.
  ASSERT_TRUE(runMainLoopUntil([&] { return refreshing.done(); }));

  Announcement a;
  a.id = 9;
  a.kind = "release";
  a.popup = true;
  a.title = "Faster servers in Europe";
  a.body = "We moved every European location to new hardware. Connections start faster.";
  a.ctaLabel = "Get a shared plan";
  // The alt=personal part of the link is what brings up the second button that is waited for
  // below.
  a.ctaUrl = "quelvovpn://order?plan=shared&alt=personal";
  Widget bell = Align({.alignment = Alignment::topRight(),
                       .child = Padding(EdgeInsets::all(12), MakeAnnouncementBell())});
  // The bell comes last in the Stack, so it is painted over the popup, which fills the whole area.
  open("Popup",
       PrimaryBackground(Stack({PositionedFill(AnnouncementPopup({.announcement = a})), bell})));
  ASSERT_TRUE(settleOn(kUpsellAltPersonalKey));
  ASSERT_TRUE(settleOn("announcement-bell-badge"));
  EXPECT_TRUE(driver->shows("9+", "announcement-bell-badge"));
  shot("inbox_popup_bell.png");
}

}  // namespace
}  // namespace quelvo::testing
