// The settings hub in a real 400 x 720 window (the test command runs under Xvfb): saves
// settings_signed_out.png, settings_signed_in.png and settings_account_failure.png, then the
// language page with Русский chosen (settings_language_ru.png) and the About page
// (settings_about.png). The hub and a dialog over it in each language chosen on the language page:
// settings_hub_<lang>.png and dialog_<lang>.png (ar mirrored).
#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/settings/about_page.h"
#include "pages/settings/change_language_page.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings_page.h"
#include "services/my_api/my_api.h"
#include "support/language_shots.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/scroll_notifications.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;

class SettingsScreens : public LanguageScreenTest {
 protected:
  void SetUp() override {
    SettingsSeams::resetForTest();
    SettingsPage::resetForTest();
    MyAPI::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    LanguageScreenTest::SetUp();
  }
  void TearDown() override {
    LanguageScreenTest::TearDown();
    MyAPI::resetForTest();
    SettingsPage::resetForTest();
    SettingsSeams::resetForTest();
  }
  void openHub() {
    open(kSettingsPageRoute, MakeSettingsPage([] {}));
  }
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
  bool tap(const std::string& key) { return driver->tap(key); }
  void showAccount() {
    backend->on("GET", "/account/info",
                FakeResponse::success({{"client_id", "C-1001"},
                                       {"email", "demo@quelvovpn.test"},
                                       {"currency", "USD"},
                                       {"total_credits", "12.50"}}));
    signIn();
  }
  // Chooses the language on the hub's own language page and comes back to the hub.
  // Scrolls the control into view, as a user would, and taps it.
  bool tapInView(const std::string& key) {
    Element* e = driver->find(key);
    if (!e) return false;
    spawn(ensureVisible(*e, 0.5), "scroll into view");
    settle();
    return tap(key);
  }
  void chooseOnTheLanguagePage(const std::string& code) {
    ASSERT_TRUE(tapInView("settings-row-language"));
    ASSERT_TRUE(settleOn("change-language-page"));
    ASSERT_TRUE(tapInView("language_" + code));
    ASSERT_TRUE(settleUntil([&] { return Translations::language() == code; }));
    ASSERT_TRUE(tap("change-language-back"));
    ASSERT_TRUE(settleWithout("change-language-page"));
  }
  bool shows(const std::string& key) { return driver->find(key) != nullptr; }

  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
};

// No restart: the hub that was open is built again in the language chosen, its rows and tiles
// titled in it (no English title left where the language has its own), mirrored in Arabic.
TEST_F(SettingsScreens, TheHubFollowsTheLanguageChosenOnItsLanguagePage) {
  showAccount();
  openHub();
  ASSERT_TRUE(runMainLoopUntil([&] { return shows("settings-account-card"); }));
  settle();
  const struct {
    const char* key;
    const char* title;
  } titled[] = {
      {"settings-row-notifications", "notifications_settings_title"},
      {"settings-row-language", "change_language"},
      {"settings-row-tray", "tray_settings"},
      {"settings-row-kill-switch", "kill_switch_nav_title"},
      {"settings-row-adblock-dns", "adblock_dns_title"},
      {"settings-row-tv-consoles", "tv_consoles_nav_title"},
      {"settings-row-kestrix-diagnostic", "kestrix_diagnostic"},
      {"settings-row-support", "support_title"},
      {"settings-row-about", "about_app"},
      {"settings-tile-subscriptions", "recurring_settings_title"},
      {"settings-tile-service-history", "service_history_title"},
      {"settings-tile-sharing", "share_nav_title"},
      {"settings-tile-devices", "devices_nav_title"},
      {"settings-tile-referral", "referral_settings_entry"},
  };
  // Where the language row's badge and a tile stand left to right.
  const Rect badge = rectOf("settings-language-badge");
  const Rect tile = rectOf("settings-tile-service-history");
  ASSERT_GT(badge.width, 0);
  for (const char* code : kShotLanguages) {
    SCOPED_TRACE(code);
    chooseOnTheLanguagePage(code);
    if (HasFatalFailure()) return;
    int own = 0;
    for (const auto& t : titled) {
      if (!driver->find(t.key)) continue;
      const std::string title = Translations::translate(code, t.title, {}, {});
      const std::string english = Translations::translate("en", t.title, {}, {});
      EXPECT_TRUE(driver->shows(title, t.key)) << t.key << " lacks \"" << title << "\"";
      if (title == english) continue;
      ++own;
      EXPECT_FALSE(driver->shows(english, t.key)) << t.key << " still reads \"" << english << "\"";
    }
    // Arabic has no texts of its own yet: English, laid out right to left.
    if (std::string(code) != "ar") {
      EXPECT_GE(own, 10);
    }
    const std::string name = std::string("settings_hub_") + code + ".png";
    cairo_surface_t* hub = snapshot(name.c_str());
    save(hub, name.c_str());
    cairo_surface_destroy(hub);
    if (rightToLeftLanguage(code)) {
      expectMirrored("settings-language-badge", badge);
      if (tile.width > 0) expectMirrored("settings-tile-service-history", tile);
    } else {
      // The badge names the language: its end edge stays.
      EXPECT_NEAR(rectOf("settings-language-badge").right(), badge.right(), 0.5);
    }

    // A dialog over the hub, a value inserted in its text.
    Task<std::optional<bool>> asking = showAppConfirmDialog(
        *page, tr("email_change_code_sent", {{"email", "demo@quelvovpn.test"}, {"minutes", "10"}}),
        "shot-dialog-ok", tr("ok"), tr("email_change_title"));
    ASSERT_TRUE(settleOn("shot-dialog-ok"));
    EXPECT_TRUE(driver->shows(Translations::translate(code, "email_change_title", {}, {})));
    // Inside right-to-left text the address keeps its own order.
    EXPECT_EQ(driver->shows(bidiIsolated("demo@quelvovpn.test")), rightToLeftLanguage(code));
    EXPECT_TRUE(driver->shows("demo@quelvovpn.test"));
    const std::string dialog = std::string("dialog_") + code + ".png";
    cairo_surface_t* d = snapshot(dialog.c_str());
    save(d, dialog.c_str());
    cairo_surface_destroy(d);
    ASSERT_TRUE(tap(kConfirmDialogCancelKey));
    ASSERT_TRUE(settleWithout("shot-dialog-ok"));
  }
}

TEST_F(SettingsScreens, TheHubRendersSignedOutSignedInAndWithAFailedCard) {
  openHub();
  ASSERT_TRUE(shows("settings-login-button"));
  cairo_surface_t* out = snapshot();
  save(out, "settings_signed_out.png");
  EXPECT_GT(shareNear(out, 0x0A1220, 8), 0.2);    // the page background
  EXPECT_GT(shareNear(out, 0x617CF4, 16), 0.01);  // the sign-in button
  cairo_surface_destroy(out);
  backToFirst();

  showAccount();
  openHub();
  ASSERT_TRUE(runMainLoopUntil([&] { return shows("settings-account-card"); }));
  settle();
  cairo_surface_t* in = snapshot();
  save(in, "settings_signed_in.png");
  EXPECT_GT(shareNear(in, 0x111B2E, 6), 0.1);  // the cards
  cairo_surface_destroy(in);
  backToFirst();

  backend->on("GET", "/account/info", FakeResponse::refusal(500, "The server is down"));
  MyAPI::_raiseAccountRevision();
  openHub();
  ASSERT_TRUE(runMainLoopUntil([&] { return shows("settings-account-failure"); }));
  settle();
  cairo_surface_t* failed = snapshot();
  save(failed, "settings_account_failure.png");
  EXPECT_GT(shareNear(failed, 0xF44336, 40), 0.0005);  // the red message
  cairo_surface_destroy(failed);
  backToFirst();

  open(kChangeLanguagePageRoute, MakeChangeLanguagePage());
  ASSERT_TRUE(tap("language_ru"));
  settle();
  ASSERT_EQ(Translations::language(), "ru");
  cairo_surface_t* russian = snapshot();
  save(russian, "settings_language_ru.png");
  EXPECT_GT(shareNear(russian, 0x111B2E, 6), 0.1);  // the language buttons
  cairo_surface_destroy(russian);
  backToFirst();
  Translations::resetForTest();

  open(kAboutPageRoute, MakeAboutPage());
  ASSERT_TRUE(shows("about-official-website"));
  cairo_surface_t* about = snapshot();
  save(about, "settings_about.png");
  EXPECT_GT(shareNear(about, 0x0A1220, 8), 0.2);
  // Drawn marks, not letter tiles: the product's shield, the support bot and the mail badge.
  for (uint32_t colour : {0x4C68E0u, 0x2AABEEu, 0x4265E8u})
    EXPECT_GT(shareNear(about, colour, 10), 0.0005) << std::hex << colour;
  cairo_surface_destroy(about);
}

}  // namespace
}  // namespace quelvo::testing
