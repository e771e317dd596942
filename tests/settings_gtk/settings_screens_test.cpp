// The settings hub in a real 400 x 720 window (the test command runs under Xvfb): saves
// settings_signed_out.png, settings_signed_in.png and settings_account_failure.png, then the
// language page with Русский chosen (settings_language_ru.png) and the About page
// (settings_about.png).
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "localization/translation_scope.h"
#include "localization/translations.h"
#include "pages/settings/about_page.h"
#include "pages/settings/change_language_page.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings_page.h"
#include "services/my_api/my_api.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/fonts.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;

cairo_surface_t* snapshot(GtkWidget* win) {
  int w = gtk_widget_get_allocated_width(win), h = gtk_widget_get_allocated_height(win);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(win, cr);
  cairo_destroy(cr);
  return s;
}

// The share of pixels close to colour c.
double shareNear(cairo_surface_t* s, uint32_t c, int tol) {
  cairo_surface_flush(s);
  const auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  long n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      auto d = [&](int sh) { return std::abs(int((p >> sh) & 0xff) - int((c >> sh) & 0xff)); };
      n += d(16) <= tol && d(8) <= tol && d(0) <= tol;
    }
  return w > 0 && h > 0 ? static_cast<double>(n) / (double(w) * h) : 0;
}

void save(cairo_surface_t* s, const char* name) {
  std::string path = std::string(QUELVO_BINARY_DIR) + "/" + name;
  EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
}

void wait(std::chrono::milliseconds d) {
  runMainLoopUntil([] { return false; }, d);
}

class SettingsScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(registerFonts());
    SettingsSeams::resetForTest();
    SettingsPage::resetForTest();
    MyAPI::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    host = std::make_unique<RenderHost>();
    win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    gtk_widget_set_size_request(host->widget(), 400, 720);
    gtk_container_add(GTK_CONTAINER(win), host->widget());
    host->setFirstLayoutCallback([this] { first = true; });
    Translations::resetForTest();
    ASSERT_TRUE(runApp(TranslationScope(
        {.child = Navigator({.routes = {{"/",
                                         [this](BuildContext&, const RouteSettings&) {
                                           return Builder([this](BuildContext& c) {
                                             page = &c;
                                             return PrimaryBackground(SizedBox(0, 0));
                                           });
                                         }}},
                             .root = true})})));
    gtk_widget_show_all(win);
    ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));
  }
  void TearDown() override {
    Translations::resetForTest();
    MyAPI::resetForTest();
    SettingsPage::resetForTest();
    SettingsSeams::resetForTest();
  }
  void openHub() {
    (void)MyNavigator::pushToRightRaw(*page, kSettingsPageRoute, MakeSettingsPage([] {}));
    wait(700ms);
  }
  void backToFirst() {
    rootNavigator()->popUntilFirst();
    wait(700ms);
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
  // Taps the centre of the keyed element as a pointer would.
  bool tap(const std::string& key) {
    Element* e = find(key);
    if (!e) return false;
    const Offset at = e->globalRect().center();
    host->view().pointerDown(at);
    host->view().pointerUp(at);
    return true;
  }
  bool shows(const std::string& key) { return find(key) != nullptr; }
  // The keyed element in the tree, once the view shows it.
  Element* find(const std::string& key) {
    Element* found = nullptr;
    std::function<void(Element&)> walk = [&](Element& e) {
      if (found) return;
      if (e.widget()->key == Key(key)) {
        found = &e;
        return;
      }
      e.visitChildren(walk);
    };
    if (auto* r = host->view().rootElement()) walk(*r);
    return found;
  }

  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
  std::unique_ptr<RenderHost> host;
  GtkWidget* win = nullptr;
  bool first = false;
  BuildContext* page = nullptr;
};

TEST_F(SettingsScreens, TheHubRendersSignedOutSignedInAndWithAFailedCard) {
  openHub();
  ASSERT_TRUE(shows("settings-login-button"));
  cairo_surface_t* out = snapshot(win);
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
  wait(300ms);
  cairo_surface_t* in = snapshot(win);
  save(in, "settings_signed_in.png");
  EXPECT_GT(shareNear(in, 0x111B2E, 6), 0.1);  // the cards
  cairo_surface_destroy(in);
  backToFirst();

  backend->on("GET", "/account/info", FakeResponse::refusal(500, "The server is down"));
  MyAPI::_raiseAccountRevision();
  openHub();
  ASSERT_TRUE(runMainLoopUntil([&] { return shows("settings-account-failure"); }));
  wait(300ms);
  cairo_surface_t* failed = snapshot(win);
  save(failed, "settings_account_failure.png");
  EXPECT_GT(shareNear(failed, 0xF44336, 40), 0.0005);  // the red message
  cairo_surface_destroy(failed);
  backToFirst();

  (void)MyNavigator::pushToRightRaw(*page, kChangeLanguagePageRoute, MakeChangeLanguagePage());
  wait(700ms);
  ASSERT_TRUE(tap("language_ru"));
  wait(300ms);
  ASSERT_EQ(Translations::language(), "ru");
  cairo_surface_t* russian = snapshot(win);
  save(russian, "settings_language_ru.png");
  EXPECT_GT(shareNear(russian, 0x111B2E, 6), 0.1);  // the language buttons
  cairo_surface_destroy(russian);
  backToFirst();
  Translations::resetForTest();

  (void)MyNavigator::pushToRightRaw(*page, kAboutPageRoute, MakeAboutPage());
  wait(700ms);
  ASSERT_TRUE(shows("about-official-website"));
  cairo_surface_t* about = snapshot(win);
  save(about, "settings_about.png");
  EXPECT_GT(shareNear(about, 0x0A1220, 8), 0.2);
  cairo_surface_destroy(about);
}

}  // namespace
}  // namespace quelvo
