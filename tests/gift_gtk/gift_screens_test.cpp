// The gift look in a 400 x 720 window, each saved in the build directory: gift_card_<design>.png
// (the four designs as card and thumbnail), gift_card_ar.png, gift_kit.png (section, notes,
// buttons, copy row, field), gift_recurring_full.png and _compact.png, and the gifts page:
// gifts_page_hero.png (signed in with rows) and gifts_page_availability.png; the redeem page's
// steps: gift_redeem_card.png, gift_redeem_missing.png, gift_redeem_location.png and
// gift_redeem_done.png.
#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "features/gift/gift_card_view.h"
#include "features/gift/gift_recurring_panel.h"
#include "features/gift/gift_redeem_page.h"
#include "features/gift/gift_ui.h"
#include "features/gift/gifts_page.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Shows the gift widgets singly, then the whole gifts page and redeem page, and saves a picture of
// each. Single widgets go through giftScreen(), which puts them on the app's background in a
// scroll view and stretches them to the full width; the pages are opened directly. Tests that need
// an account script the backend first and then call signIn(), so the answers are ready when the
// pages ask. Each round opens a screen, waits for a key, takes the picture and returns to the
// first page before the next.
Widget giftScreen(Widget child) {
  return PrimaryBackground(
      ScrollView({.child = Padding(EdgeInsets::all(16),
                                   Column({std::move(child)},
                                          {.crossAxisAlignment = CrossAxisAlignment::stretch}))}));
}

class GiftScreens : public ScreenTest {
 protected:
  // Does not sign in: the card, kit and panel tests run without an account, and the page tests
  // call signIn() themselves.
  void SetUp() override {
    MyAPI::resetForTest();
    // The address is read from the running backend at each call, through this, so the hook must
    // not be used once the fixture is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    GiftCardStrings::resetForTest();
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    GiftCardStrings::resetForTest();
    MyAPI::resetForTest();
  }
  // Sets the token before raising the revision, so that code reacting to the revision already sees
  // the new account.
  void signIn() {
    fakes::JwtClaims c;
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "C-1001";
    c.email = "demo@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    MyAPI::_raiseAccountRevision();
  }

  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
};

TEST_F(GiftScreens, TheFourDesignsAsCardAndThumbnail) {
  // Each design is paired with a colour of its own, so a card drawn in another design's colours
  // falls below the floor.
  const std::pair<const char*, uint32_t> designs[] = {
      {"jelly", 0x3B4FC4}, {"party", 0xC2407F}, {"winter", 0x1F6FB0}, {"heart", 0xB0305F}};
  for (const auto& [design, colour] : designs) {
    open("card",
         giftScreen(Column(
             {MakeGiftCardView({.termMonths = 3,
                                .lang = "en",
                                .design = design,
                                .recipientName = "Ann",
                                .message = "Stay safe online!",
                                .senderName = "Bob"}),
              SizedBox(0, 12),
              Row({SizedBox(
                  56, 56, MakeGiftCardView({.termMonths = 12, .design = design, .thumb = true}))})},
             {.crossAxisAlignment = CrossAxisAlignment::stretch})));
    // The thumbnail is the last child of the column, so the full card above it has been built as
    // well.
    ASSERT_TRUE(settleOn("gift-card-thumb"));
    EXPECT_GT(shoot((std::string("gift_card_") + design + ".png").c_str(), colour, 40), 0.02)
        << design;
    backToFirst();
  }
}

TEST_F(GiftScreens, AnArabicCardRunsRightToLeft) {
  // The direction must follow the card's own lang: the app's language is not changed in this test.
  open("card-ar", giftScreen(MakeGiftCardView({.termMonths = 2,
                                               .lang = "ar",
                                               .design = "winter",
                                               .recipientName = "سارة",
                                               .unpaid = true})));
  ASSERT_TRUE(settleOn("gift-card"));
  // In a left-to-right badge the icon starts at the smaller x. Here it must start further right
  // than the label, which shows that the order is mirrored and not just the text.
  const Rect icon = driver->find("gift-card-badge-icon")->globalRect();
  const Rect label = driver->find("gift-card-badge")->globalRect();
  EXPECT_GT(icon.left(), label.left());
  EXPECT_GT(shoot("gift_card_ar.png", 0x1F6FB0, 40), 0.02);
}

TEST_F(GiftScreens, TheKitAndTheRenewalPanel) {
  // One column with every part of the kit, including a plain note beside an error note and a
  // primary button both ready and busy, so that one picture shows the states next to each other.
  open("kit",
       giftScreen(Column(
           {GiftSection({.title = std::string("Section"),
                         .child = Text("Content", {.style = {.color = Colors::white}})}),
            GiftNote({.text = "A note in the muted colour"}),
            GiftNote({.text = "Something failed", .color = gift_palette::error, .error = true}),
            GiftPrimaryButton({.key = Key("kit-primary"), .label = "Pay", .onPressed = [] {}}),
            GiftPrimaryButton({.label = "Paying", .onPressed = [] {}, .busy = true}),
            GiftGhostButton({.label = "Later", .onPressed = [] {}}),
            GiftCopyToMeTile(true, [](bool) {})},
           {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12})));
  ASSERT_TRUE(settleOn("kit-primary"));
  EXPECT_GT(shoot("gift_kit.png", 0x4265E8, 20), 0.01);
  backToFirst();

  // Built field by field instead of from JSON, since the panel test needs only an id, a paid
  // status and an active renewal with three paid periods.
  Gift gift;
  gift.id = 5;
  gift.status = "paid";
  gift.recurring =
      GiftRecurring{.provider = "paypal", .status = "active", .periodsPaid = 3, .cancelable = true};
  // The same gift both times, so any difference between the two pictures comes from the compact
  // flag.
  for (const bool compact : {false, true}) {
    open("panel", giftScreen(MakeGiftRecurringPanel({.gift = gift, .compact = compact})));
    ASSERT_TRUE(settleOn("gift-recurring-chip"));
    EXPECT_GT(
        shoot(compact ? "gift_recurring_compact.png" : "gift_recurring_full.png", 0x7FD1A3, 30),
        0.0002);  // the green chip
    backToFirst();
  }
}

TEST_F(GiftScreens, TheGiftsPageWithItsHeroAndRowsAndTheAvailabilityText) {
  backend->on(
      "GET", "/gifts/catalog",
      FakeResponse::success({{"enabled", true},
                             {"terms", json::array({{{"term_months", 3}, {"price", 9.99}}})},
                             {"methods", json::array({"card"})}}));
  // One row for each state: paid, unpaid and activated with a renewal. The first is dated by
  // paid_at and the second by created_at, while the third has neither.
  backend->on(
      "GET", "/gifts",
      FakeResponse::success({{"gifts", json::array({{{"id", 1},
                                                     {"status", "paid"},
                                                     {"term_months", 3},
                                                     {"recipient_name", "Ann"},
                                                     {"paid_at", "2026-12-01T10:00:00Z"}},
                                                    {{"id", 2},
                                                     {"status", "pending_payment"},
                                                     {"term_months", 12},
                                                     {"design", "party"},
                                                     {"created_at", "2026-12-10T10:00:00Z"}},
                                                    {{"id", 3},
                                                     {"status", "activated"},
                                                     {"term_months", 1},
                                                     {"design", "heart"},
                                                     {"recurring",
                                                      {{"provider", "paypal"},
                                                       {"status", "active"},
                                                       {"periods_paid", 2},
                                                       {"cancelable", true}}}}})}}));
  signIn();
  open("Gifts Page", MakeGiftsPage());
  // Row 3 is the last of the list, so waiting for it means that the answer has arrived and been
  // shown.
  ASSERT_TRUE(settleOn("gift-row-3"));
  EXPECT_GT(shoot("gifts_page_hero.png", 0x4265E8, 20), 0.005);
  backToFirst();

  // The page is opened anew below and has to ask for the catalog again. This answer has neither
  // terms nor methods, so a disabled catalog must be readable without them.
  backend->on("GET", "/gifts/catalog", FakeResponse::success({{"enabled", false}}));
  open("Gifts Page", MakeGiftsPage());
  ASSERT_TRUE(settleOn("gifts-availability"));
  EXPECT_GT(shoot("gifts_page_availability.png", 0x13233F, 10), 0.05);
}

TEST_F(GiftScreens, EachRedeemStep) {
  // Used for both the card and the redeem address, so the gift looks the same before and after
  // signing in matters to the page.
  const json card = {{"term_months", 3},
                     {"state", "available"},
                     {"sender_name", "Bob"},
                     {"recipient_name", "Ann"},
                     {"message", "Enjoy!"},
                     {"design", "party"},
                     {"expires_at", "2027-06-01T00:00:00Z"}};
  // The id also serves as the location, and the city as both its id and its English name, so
  // package("de-2", "Berlin") is listed as Berlin.
  const auto package = [](const char* id, const char* city) {
    return json{{"id", id},
                {"location", id},
                {"city_id", city},
                {"city_names", json::array({{{"lang", "en"}, {"name", city}}})},
                {"pricing", json::array({{{"id", "p"}}})},
                {"ready", 1}};
  };
  // Both codes have 16 characters in capitals, the form that a typed code is brought into before
  // the redeem page gets it.
  backend->on("GET", "/gifts/card/SIMAVAILABLE0001", FakeResponse::success(card));
  backend->on("GET", "/gifts/redeem/SIMAVAILABLE0001", FakeResponse::success(card));
  backend->on("GET", "/gifts/card/SIMMISSING000009",
              FakeResponse::refusal(404, "no", "gift_not_found"));
  // Germany is recommended and names de-2 as its default although de-1 comes first in the list. A
  // page that simply took the first package would therefore show Frankfurt instead of Berlin.
  backend->on(
      "GET", "/packages/full-list",
      FakeResponse::success(json::array(
          {{{"id", "7"},
            {"names", json::array({{{"lang", "en"}, {"name", "Germany"}}})},
            {"recommended", true},
            {"default_package_id", "de-2"},
            {"packages", json::array({package("de-1", "Frankfurt"), package("de-2", "Berlin")})}},
           {{"id", "fi"},
            {"names", json::array({{{"lang", "en"}, {"name", "Finland"}}})},
            {"packages", json::array({package("fi-1", "Helsinki")})}}})));
  backend->on("POST", "/gifts/redeem",
              FakeResponse::success({{"term_months", 3}, {"paid_until", "2027-03-28T00:00:00Z"}}));
  // Finishes at once, so the last step does not depend on a real refresh of the VPN list. It is
  // static and stays set until the reset at the end of the test.
  GiftRedeemPage::refreshVpnList = [] { return readyTask(); };
  signIn();

  open("Gift Redeem Page", MakeGiftRedeemPage("SIMMISSING000009"));
  // The 404 for this code has to end in a view with a retry button.
  ASSERT_TRUE(settleOn("gift-redeem-retry"));
  EXPECT_GT(shoot("gift_redeem_missing.png", 0x4265E8, 20), 0.002);
  backToFirst();

  open("Gift Redeem Page", MakeGiftRedeemPage("SIMAVAILABLE0001"));
  ASSERT_TRUE(settleOn("gift-redeem-claim"));
  EXPECT_GT(shoot("gift_redeem_card.png", 0x4265E8, 20), 0.002);
  host->view().pointerScroll({200, 400}, {0, 2000});  // the claim button is below the card
  settle();
  ASSERT_TRUE(driver->tap("gift-redeem-claim"));
  // Finland is the second country, so its key shows that the list goes beyond the recommended one.
  ASSERT_TRUE(settleOn("country-fi"));
  // Nothing has been chosen by hand yet: the recommended country and its default package must
  // already be named on the activate button.
  EXPECT_TRUE(driver->shows("Germany, Berlin", "gift-redeem-activate"));
  EXPECT_GT(shoot("gift_redeem_location.png", 0x4265E8, 20), 0.002);
  // Accepts that suggestion, which sends the redeem request and leads to the final step.
  ASSERT_TRUE(driver->tap("gift-redeem-activate"));
  ASSERT_TRUE(settleOn("gift-redeem-done-title"));
  EXPECT_GT(shoot("gift_redeem_done.png", 0x7FD1A3, 20), 0.001);
  // Undoes the replaced refresh, which would otherwise carry over into later tests in the same
  // process.
  GiftRedeemPage::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
