// The home screen in a 400 x 720 window: saves home_guest.png (the start sheet with the sign-in
// actions), home_signed_in.png and home_connected.png (ring, status and the location sheet with
// two services), home_no_services.png, home_sheet_error.png (the sheet with the home error and four
// services), home_free.png (a free account's caption and upgrade strip), home_free_ended.png (its
// buttons once the free period ended) and, in a 400 x 560 window, home_compact.png in the build
// folder; home_first_load.png (the list's first load still running) and home_sheet_open.png (the
// location sheet opened over home with four services); the signed-in home in each translated
// language: home_<lang>.png (ar and ur mirrored).
#include <gtest/gtest.h>

#include "../home/fake_home_engine.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/home/home_page.h"
#include "pages/home/home_page_state.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "support/language_shots.h"
#include "widgets/snack_bar.h"

namespace quelvo {
namespace {

// Opens the real home page over a fake engine and saves a picture of it in one state after
// another. A test signs in or stays a guest, swaps the service list's read for a coroutine with a
// fixed answer, opens the page, runs the list's load itself and checks elements by key and text
// around the shot. The swap has to come before the load, because the load is what calls the read.
// The seams, the access token and the remembered list outlive a test, so the fixture resets them.
constexpr uint32_t kSheet = 0xFF0E1A30;

// Builds one service record in the shape ActiveService::fromJson reads. Records differ by id,
// place and flag; the address, tiers and single protocol are the same for all. The names are given
// under "en" alone, whatever language the page is shown in.
nlohmann::json serviceJson(const std::string& id, const std::string& country,
                           const std::string& city, const std::string& flag) {
  // nlohmann::json makes an object of a brace list whose elements are all pairs starting with a
  // string, and an array of any other. The protocols value therefore has one more pair of braces
  // than its neighbours: it is an array holding one protocol object, and without them it would
  // become the object itself.
  return {{"id", id},
          {"service_tier", "personal"},
          {"vpn_tier", "personal"},
          {"location", country},
          {"flag", flag},
          {"ipv4", "203.0.113.7"},
          {"country_names", {{"en", country}}},
          {"city_names", {{"en", city}}},
          {"configuration_version", "v1"},
          {"protocols",
           {{{"id", "wireguard"},
             {"name", "WireGuard"},
             {"artefacts", {{"peer1_conf", "W0ludGVyZmFjZV0="}}}}}}};
}

// Stands in for the list's read. Both parameters are unnamed, so the answer is the same whichever
// account asks. The order matters: the sheet is expected to start with Finland and to have it
// selected.
Task<ServicesRead> twoServices(AccountRequestScope, OwnerTest) {
  ActiveServiceList list;
  for (const auto& j : {serviceJson("s1", "Finland", "Helsinki", "FI"),
                        serviceJson("s2", "Germany", "Frankfurt", "DE")}) {
    // The record goes out to text and back, as fromJson is given a parsed RecordJson and not the
    // nlohmann value.
    list.push_back(std::make_shared<const ActiveService>(
        ActiveService::fromJson(RecordJson::parse(j.dump()))));
  }
  co_return ServicesRead::data(std::move(list));
}

// The same first two places with two more behind them, for the tests that open the sheet or show
// it with an error.
Task<ServicesRead> fourServices(AccountRequestScope, OwnerTest) {
  ActiveServiceList list;
  for (const auto& j : {serviceJson("s1", "Finland", "Helsinki", "FI"),
                        serviceJson("s2", "Germany", "Frankfurt", "DE"),
                        serviceJson("s3", "Netherlands", "Amsterdam", "NL"),
                        serviceJson("s4", "Sweden", "Stockholm", "SE")}) {
    list.push_back(std::make_shared<const ActiveService>(
        ActiveService::fromJson(RecordJson::parse(j.dump()))));
  }
  co_return ServicesRead::data(std::move(list));
}

Task<ServicesRead> freeService(AccountRequestScope, OwnerTest) {
  auto j = serviceJson("free:1", "Netherlands", "Amsterdam", "NL");
  // serviceJson sets both tiers to personal, so both are overwritten; changing one alone would
  // leave a record of mixed tiers.
  j["vpn_tier"] = "free";
  j["service_tier"] = "free";
  ActiveServiceList list{
      std::make_shared<const ActiveService>(ActiveService::fromJson(RecordJson::parse(j.dump())))};
  co_return ServicesRead::data(std::move(list));
}

// A read that succeeds with an empty list, which is not a failed read: home then offers to add a
// server and shows no sheet.
Task<ServicesRead> noServices(AccountRequestScope, OwnerTest) {
  co_return ServicesRead::data(ActiveServiceList{});
}

// A first load still waiting for its answer.
Completer<ServicesRead>& pendingRead() {
  // The static outlives the test, so a test puts a fresh completer in before using it; one already
  // completed would answer at once.
  static Completer<ServicesRead> c;
  return c;
}
// Not a coroutine: it hands out the completer's own future, so the load stays pending until the
// test calls complete().
Task<ServicesRead> unanswered(AccountRequestScope, OwnerTest) { return pendingRead().future(); }

class HomeScreens : public testing::LanguageScreenTest {
 protected:
  void SetUp() override {
    ActiveServicesCacheService::resetForTest();  // each screen starts without a remembered list
    // Puts the replaceable functions back, so a read swapped in by another test of this process
    // does not answer here.
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
    MyAPI::resetForTest();
    LanguageScreenTest::SetUp();
  }
  // Home is left first, then the window goes, and the seams are reset last, when no page is on
  // screen to use them.
  void TearDown() override {
    backToFirst();
    LanguageScreenTest::TearDown();
    MyAPI::resetForTest();
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
  }
  // Null when no home page is on screen; showLoaded passes that null on to its caller.
  HomePageState* homeState() { return stateIn<HomePageState>(); }
  void signIn(const std::string& account = "acc-1") {
    fakes::JwtClaims c;
    // A JWT's exp counts seconds since the epoch. An hour ahead keeps the token unexpired for the
    // whole test.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = account;
    c.email = "user@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
  }
  // The launch restore is not part of this view: load as it would.
  HomePageState* showLoaded() {
    showHome();
    HomePageState* state = homeState();
    if (!state) return nullptr;
    // The task is held in a local so that its end can be polled while settleUntil runs the loop. A
    // read that never answers must not come through here; SavesTheFirstLoad spawns the load
    // instead.
    Task<void> load = state->_loadActiveServers();
    settleUntil([&] { return load.done(); });
    return state;
  }
  // Gives the page a new fake engine at each opening and does not wait for a service list.
  void showHome() {
    open("/home", MakeHomePage({.engine = std::make_shared<testing::FakeHomeEngine>()}));
  }
  // The part keeps the sheet's side margins, as the place's rows do.
  void expectInsideTheSheetsMargins(const std::string& key) {
    // An ASSERT in a helper returns from the helper alone, so the calling test goes on to its shot
    // after a missing part.
    Element* part = driver->find(key);
    Element* sheet = driver->find("home-vpn-sheet");
    ASSERT_NE(part, nullptr) << key;
    ASSERT_NE(sheet, nullptr);
    // Both rectangles are in window coordinates, so the differences are the margins. In a sheet
    // from 0 to 400, a part at x 16 and 368 wide leaves 16 on the left and 400 - 384 = 16 on the
    // right and passes; at x 10 it fails.
    const Rect p = part->globalRect(), s = sheet->globalRect();
    EXPECT_GE(p.x - s.x, 16) << key;
    EXPECT_GE((s.x + s.width) - (p.x + p.width), 16) << key;
  }
};

// Nobody is signed in and no load is run, so this is the page as it first opens.
TEST_F(HomeScreens, SavesTheGuestHome) {
  showHome();
  EXPECT_NE(driver->find("home-guest-login"), nullptr);
  EXPECT_NE(driver->find("home-guest-signup"), nullptr);
  EXPECT_NE(driver->find("home-ring"), nullptr);
  EXPECT_TRUE(driver->shows(tr("login"), "home-guest-login")) << driver->textUnder();
  EXPECT_TRUE(driver->shows(tr("sign_up"), "home-guest-signup")) << driver->textUnder();
  EXPECT_GT(shoot("home_guest.png", kSheet, 2), 0.05);
}

// The notice a deletion or an ended session leaves on the guest home floats above its Log in and
// Sign up buttons, not over them (home_guest_notice.png). The bars' host stands around the
// navigator, as the program places it.
class GuestHomeNotice : public HomeScreens {
 protected:
  Widget around(Widget navigator) override {
    // The bars' host goes inside whatever the base fixture puts around the navigator, so
    // rootSnackBars() has a host to return in this test.
    return HomeScreens::around(SnackBarHost(std::move(navigator), true));
  }
};

TEST_F(GuestHomeNotice, ANoticeOnTheGuestHomeLeavesItsButtonsUncovered) {
  showHome();
  ASSERT_NE(rootSnackBars(), nullptr);
  for (const char* key : {"account_deleted", "session_expired_sign_in_again"}) {
    // The long duration keeps the bar up while it is measured and shot. The second notice is shown
    // without taking the first down, so the wait asks for this notice's own text and not merely
    // for a bar.
    rootSnackBars()->show({.message = tr(key), .duration = Duration(60000)});
    ASSERT_TRUE(settleUntil([&] { return driver->shows(tr(key), "snack-bar"); })) << key;
    const Rect bar = rectOf("snack-bar");
    for (const char* button : {"home-guest-login", "home-guest-signup"}) {
      // y grows downwards: the bar's lower edge may touch a button's upper edge but not pass it.
      EXPECT_LE(bar.bottom(), rectOf(button).top()) << key << " over " << button;
    }
  }
  // Taken after the loop, so the picture holds the second notice.
  EXPECT_GT(shoot("home_guest_notice.png", kSheet, 2), 0.05);
  rootSnackBars()->removeCurrent();
}

TEST_F(HomeScreens, SavesTheSignedInHomeAndItConnected) {
  signIn();
  homeSeams().performActiveServicesRead.replace(twoServices);
  HomePageState* state = showLoaded();
  ASSERT_NE(state, nullptr);
  EXPECT_NE(driver->find("home-vpn-sheet"), nullptr);
  EXPECT_EQ(driver->find("home-guest-login"), nullptr);
  EXPECT_NE(driver->find("home-ring"), nullptr);
  // The sheet offers the account's two places, the first one selected; the VPN reads off.
  const std::string sheet = driver->textUnder("home-vpn-sheet");
  // Position 0 means the sheet's text begins with Finland; a mere search would also pass with
  // Finland second.
  EXPECT_EQ(sheet.find("Finland"), 0u) << sheet;
  EXPECT_NE(sheet.find("Selected"), std::string::npos) << sheet;
  EXPECT_TRUE(driver->shows("Germany", "home-vpn-sheet")) << driver->textUnder("home-vpn-sheet");
  EXPECT_TRUE(driver->shows("VPN OFF")) << driver->textUnder();
  EXPECT_GT(shoot("home_signed_in.png", kSheet, 2), 0.03);
  // The connect state is set by hand inside rebuild, so the page redraws as connected without a
  // press on the button.
  state->rebuild([state] { state->setConnectState(ConnectState::connect); });
  settle();
  EXPECT_TRUE(driver->shows("VPN ON")) << driver->textUnder();
  EXPECT_FALSE(driver->shows("VPN OFF")) << driver->textUnder();
  EXPECT_GT(shoot("home_connected.png", kSheet, 2), 0.03);
}

TEST_F(HomeScreens, TheSignedInHomeReadsInEachLanguageAndMirrorsRightToLeft) {
  signIn();
  homeSeams().performActiveServicesRead.replace(twoServices);
  ASSERT_NE(showLoaded(), nullptr);
  // Measured before the language changes. It is the reference for both branches below: mirrored in
  // a right-to-left language, unchanged in the others.
  const Rect gear = rectOf("home-settings");
  const std::string selected = Translations::translate("en", "vpn_sheet_selected", {}, {});
  // Home is closed before the first switch, because the loop opens a new one for each language.
  backToFirst();
  for (const char* code : testing::kShotLanguages) {
    SCOPED_TRACE(code);
    useLanguage(code);
    ASSERT_NE(showLoaded(), nullptr);
    EXPECT_NE(driver->find("home-vpn-sheet"), nullptr);
    if (rightToLeftLanguage(code)) {
      expectMirrored("home-settings", gear);
    } else {
      EXPECT_EQ(rectOf("home-settings"), gear);
      EXPECT_TRUE(driver->shows(Translations::translate(code, "vpn_sheet_selected", {}, {}),
                                "home-vpn-sheet"))
          << driver->textUnder("home-vpn-sheet");
      // The English word has to be gone, which holds as long as no left-to-right language in the
      // list uses that same word.
      EXPECT_FALSE(driver->shows(selected, "home-vpn-sheet"));
    }
    const std::string name = std::string("home_") + code + ".png";
    EXPECT_GT(shoot(name.c_str(), kSheet, 2), 0.03);
    backToFirst();
  }
}

TEST_F(HomeScreens, SavesTheFirstLoad) {
  signIn("acc-first-load");  // no list stored for it by the other screens
  // A new completer for this run, since the static one may already hold an answer.
  pendingRead() = Completer<ServicesRead>();
  homeSeams().performActiveServicesRead.replace(unanswered);
  showHome();
  HomePageState* state = homeState();
  ASSERT_NE(state, nullptr);
  spawn(state->_loadActiveServers(), "first load");  // its read stays unanswered
  ASSERT_TRUE(settleOn("initial-services-loading"));
  EXPECT_TRUE(driver->shows(tr("loading"), "initial-services-loading")) << driver->textUnder();
  EXPECT_GT(shoot("home_first_load.png", kSheet, 2), 0.03);
  // Lets the spawned load end here, rather than leave it waiting on the static completer after the
  // page has gone.
  pendingRead().complete(ServicesRead::data(ActiveServiceList{}));
}

TEST_F(HomeScreens, SavesTheLocationSheetOpenedFromHome) {
  signIn();
  homeSeams().performActiveServicesRead.replace(fourServices);
  showLoaded();
  ASSERT_NE(driver->find("vpn-sheet-island"), nullptr);
  // The sheet grows upwards, so opening it makes this value smaller. With 500 here, the sheet
  // counts as open once its top is above 400.
  const double closed = driver->find("vpn-sheet-island")->globalRect().top();
  // From the middle stop a tap collapses the sheet; the next one opens it to the top.
  for (int taps = 0; taps < 3; ++taps) {
    // Checked before each tap, so the sheet is not tapped again once open; the check after the
    // loop covers the third tap.
    if (driver->find("vpn-sheet-island")->globalRect().top() < closed - 100) break;
    ASSERT_TRUE(driver->tap("vpn-sheet-island"));
    settle();
  }
  EXPECT_LT(driver->find("vpn-sheet-island")->globalRect().top(), closed - 100);
  EXPECT_GT(shoot("home_sheet_open.png", kSheet, 2), 0.1);
}

TEST_F(HomeScreens, SavesAnAccountWithoutServices) {
  signIn();
  homeSeams().performActiveServicesRead.replace(noServices);
  showLoaded();
  // With an empty list the sheet is absent and the add button takes its place.
  EXPECT_EQ(driver->find("home-vpn-sheet"), nullptr);
  EXPECT_NE(driver->find("home-add-server"), nullptr);
  EXPECT_TRUE(driver->shows(tr("add_new_server"), "home-add-server")) << driver->textUnder();
  EXPECT_TRUE(driver->shows("VPN OFF")) << driver->textUnder();
  EXPECT_GT(shoot("home_no_services.png", kSheet, 2), 0.05);
}

TEST_F(HomeScreens, SavesTheSheetWithTheHomeError) {
  signIn();
  homeSeams().performActiveServicesRead.replace(fourServices);
  HomePageState* state = showLoaded();
  ASSERT_NE(state, nullptr);
  // The error is put on the page directly, inside rebuild so that it is drawn; no failing
  // connection is needed.
  state->rebuild([state] {
    state->_setHomeError("The VPN could not be started. Try another protocol.",
                         HomeErrorOrigin::capture());
  });
  ASSERT_TRUE(settleOn("home-error-dismiss"));
  EXPECT_NE(driver->find("home-error-dismiss"), nullptr);
  EXPECT_NE(driver->find("home-reload"), nullptr);
  EXPECT_GT(shoot("home_sheet_error.png", kSheet, 2), 0.05);
}

TEST_F(HomeScreens, SavesAFreeAccount) {
  signIn();
  homeSeams().performActiveServicesRead.replace(freeService);
  showLoaded();
  EXPECT_NE(driver->find("home-free-strip"), nullptr);
  // The free place is the one offered, with the strip's text to upgrade.
  const std::string sheet = driver->textUnder("home-vpn-sheet");
  EXPECT_EQ(sheet.find("Netherlands"), 0u) << sheet;
  EXPECT_NE(sheet.find(tr("free_home_caption_plain")), std::string::npos) << sheet;
  EXPECT_TRUE(driver->shows("Unlock up to", "home-free-strip"))
      << driver->textUnder("home-free-strip");
  expectInsideTheSheetsMargins("home-free-strip");
  EXPECT_GT(shoot("home_free.png", kSheet, 2), 0.03);
}

TEST_F(HomeScreens, SavesAFreeAccountWhoseFreePeriodEnded) {
  signIn();
  homeSeams().performActiveServicesRead.replace(freeService);
  // The answer ignores the service's own fields, so the period reads as ended although the record
  // itself says nothing of it.
  homeViewSeams().freeFacts.replace(
      [](const HomeTrialFields&) { return std::optional(HomeFreeFacts{.periodExpired = true}); });
  showLoaded();
  // The continue button comes in place of the upgrade strip, so the two must not be on screen
  // together.
  ASSERT_TRUE(settleOn("home-free-continue"));
  EXPECT_EQ(driver->find("home-free-strip"), nullptr);
  expectInsideTheSheetsMargins("home-free-continue");
  EXPECT_GT(shoot("home_free_ended.png", kSheet, 2), 0.03);
}

TEST_F(HomeScreens, SavesTheCompactLayoutOfAShortWindow) {
  // GTK does not resize a window that is not resizable, and never goes below its child's size
  // request. Both are changed before the resize, or the window could not become shorter.
  gtk_window_set_resizable(GTK_WINDOW(win), TRUE);
  gtk_widget_set_size_request(host->widget(), 400, 560);
  gtk_window_resize(GTK_WINDOW(win), 400, 560);
  // The new height arrives through the main loop, not with the call. Home is opened after it, so
  // it is laid out for 560 from the start.
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_allocated_height(win) == 560; }));
  signIn();
  homeSeams().performActiveServicesRead.replace(twoServices);
  showLoaded();
  EXPECT_EQ(gtk_widget_get_allocated_height(win), 560);
  const Rect ring = driver->find("home-ring")->globalRect();
  // A ring squeezed to nothing would pass the bottom check, so its height is checked too.
  EXPECT_GT(ring.height, 0);
  EXPECT_LE(ring.bottom(), 560);
  EXPECT_GT(shoot("home_compact.png", kSheet, 2), 0.03);
}

}  // namespace
}  // namespace quelvo
