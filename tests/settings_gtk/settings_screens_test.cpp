// The settings hub in a real 400 x 720 window (the test command runs under Xvfb): saves
// settings_signed_out.png, settings_signed_in.png and settings_account_failure.png, then the
// language page with Русский chosen (settings_language_ru.png) and the About page
// (settings_about.png).
#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/settings/about_page.h"
#include "pages/settings/change_language_page.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings_page.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "widgets/translation_scope.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;

class SettingsScreens : public ScreenTest {
 protected:
  void SetUp() override {
    SettingsSeams::resetForTest();
    SettingsPage::resetForTest();
    MyAPI::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    Translations::resetForTest();
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    Translations::resetForTest();
    MyAPI::resetForTest();
    SettingsPage::resetForTest();
    SettingsSeams::resetForTest();
  }
  Widget around(Widget navigator) override {
    return TranslationScope({.child = std::move(navigator)});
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
  bool shows(const std::string& key) { return driver->find(key) != nullptr; }

  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
};

TEST_F(SettingsScreens, TheHubRendersSignedOutSignedInAndWithAFailedCard) {
  openHub();
  ASSERT_TRUE(shows("settings-login-button"));
  cairo_surface_t* out = snapshot();
  save(out, "settings_signed_out.png");
  EXPECT_GT(shareNear(out, 0x0A1220, 8), 0.2);    // the page background
  EXPECT_GT(shareNear(out, 0x617CF4, 16), 0.01);  // the sign-in button
  cairo_surface_destroy(out);
  backToFirst();

  backend->on("GET", "/account/info",
              FakeResponse::success({{"client_id", "C-1001"},
                                     {"email", "demo@quelvovpn.test"},
                                     {"currency", "USD"},
                                     {"total_credits", "12.50"}}));
  signIn();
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
