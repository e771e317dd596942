// The sign-in pages in a real 400 x 720 window (the test command runs under Xvfb): saves
// login_page.png (at rest), login_incorrect_email.png, login_tv.png, signup_taken_email.png and
// reset_sent_overlay.png; the approval wait page in its stages (login_approval_code.png,
// login_approval_match.png, login_approval_expired.png, login_approval_denied.png,
// login_approval_failed.png) and login_qr_page.png; and the real program against quelvo-sim saves
// login_real_program.png.
#include <cairo.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <string>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "fakes/fake_backend.h"
#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "localization/translations.h"
#include "pages/login_approval_wait_page.h"
#include "pages/login_page.h"
#include "pages/login_qr_page.h"
#include "pages/reset_password_page.h"
#include "pages/signup_page.h"
#include "quelvo_build_paths.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "support/settle_view.h"
#include "support/simulator_process.h"
#include "utils/my_navigator.h"
#include "utils/tv_device.h"
#include "widgets/builders.h"
#include "widgets/fonts.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;

// Draws the widget at its allocated size into a new image, so the window must have been laid out
// first. The image does not come from the screen, so other windows cannot cover it. The caller
// owns the surface and must destroy it.
cairo_surface_t* snapshot(GtkWidget* win) {
  int w = gtk_widget_get_allocated_width(win), h = gtk_widget_get_allocated_height(win);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(win, cr);
  cairo_destroy(cr);
  return s;
}

// The share of pixels in [x0, x1) x [y0, y1) close to colour c (all of the shot when x1 is 0).
double shareNear(cairo_surface_t* s, uint32_t c, int tol, int x0 = 0, int y0 = 0, int x1 = 0,
                 int y1 = 0) {
  // Cairo may hold drawing back, so it must be flushed before the pixels are read directly.
  cairo_surface_flush(s);
  const auto* data = cairo_image_surface_get_data(s);
  // Rows are stepped by the stride in bytes, which may be larger than the width times 4.
  const int stride = cairo_image_surface_get_stride(s);
  // Only x1 is tested, so a caller giving a region must pass y1 too.
  if (x1 == 0) {
    x1 = cairo_image_surface_get_width(s);
    y1 = cairo_image_surface_get_height(s);
  }
  long n = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // A pixel is one 32-bit number with red at bit 16, green at 8 and blue at 0, the same layout
      // as a colour written 0xRRGGBB. The top byte, alpha, is ignored.
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      // Both channels become int before the subtraction, since an unsigned one would wrap below
      // zero.
      auto d = [&](int sh) { return std::abs(int((p >> sh) & 0xff) - int((c >> sh) & 0xff)); };
      // All three channels must be within the tolerance. Against 0x0A1220 with 8, 0x101220 counts,
      // being 6 off in red, while 0x131220 is 9 off and does not.
      n += d(16) <= tol && d(8) <= tol && d(0) <= tol;
      ++all;
    }
  // An empty or inverted region gives 0 instead of a division by zero.
  return all ? static_cast<double>(n) / all : 0;
}

void save(cairo_surface_t* s, const char* name) {
  std::string path = std::string(QUELVO_BINARY_DIR) + "/" + name;
  EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
}

// Runs the loop until ready() holds, the top route has ended its transition and the view is still;
// a failure past the limit.
bool settleLoginScreens(
    const RootView& view, const std::function<bool()>& ready = [] { return true; }) {
  const bool done = testing::settleView(view, [&] {
    // A missing navigator or route counts as not ready yet, so this can be asked before the first
    // page stands.
    NavigatorState* nav = rootNavigator();
    Route* top = nav ? nav->current() : nullptr;
    return ready() && top && !top->animation().isAnimating();
  });
  // The failure is recorded without ending the test. Callers that cannot go on wrap the call in
  // ASSERT_TRUE, while open() and backToFirst() only leave the record.
  EXPECT_TRUE(done) << "the page did not come to rest";
  return done;
}

using Driver = testing::ScreenDriver;

// Each test gets its own backend, host, window and navigator. The first route is an empty
// background whose context is kept, and the tests push their pages from it and pop back to it.
class LoginScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unlike gtk_init, this check returns false without a display instead of ending the process,
    // so the test can be skipped.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(registerFonts());
    MyAPI::resetForTest();
    // The lambda reaches the backend through the fixture, so it must not be called once the
    // fixture is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    host = std::make_unique<RenderHost>();
    driver = std::make_unique<Driver>(Driver{host->view()});
    win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    // A GTK window that cannot be resized takes its size from what its content requests, so the
    // host asks for 400 x 720 itself.
    gtk_widget_set_size_request(host->widget(), 400, 720);
    gtk_container_add(GTK_CONTAINER(win), host->widget());
    // Set before the app runs, so the first layout cannot pass unnoticed.
    host->setFirstLayoutCallback([this] { first = true; });
    ASSERT_TRUE(runApp(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  // Filled in only when the route is built, which is
                                                  // why open() has to wait for the end of SetUp.
                                                  page = &c;
                                                  return PrimaryBackground(SizedBox(0, 0));
                                                });
                                              }}},
                                  .root = true})));
    gtk_widget_show_all(win);
    // Snapshots need an allocated size and a mapped window, so both are awaited before a test body
    // starts.
    ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));
  }
  void TearDown() override {
    // A failed ASSERT can leave a test while TV mode is still on, so it is also reset here.
    TvDevice::resetForTest();
    MyAPI::resetForTest();
  }
  void open(const char* name, Widget w) {
    (void)MyNavigator::pushToRightRaw(*page, name, std::move(w));
    settleLoginScreens(host->view());
  }
  void backToFirst() {
    rootNavigator()->popUntilFirst();
    settleLoginScreens(host->view());
  }

  // Members are destroyed in reverse order: the driver goes before the host, and the host before
  // the backend.
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
  std::unique_ptr<RenderHost> host;
  std::unique_ptr<Driver> driver;
  GtkWidget* win = nullptr;
  bool first = false;
  BuildContext* page = nullptr;
};

TEST_F(LoginScreens, ThePagesRenderInTheirStates) {
  open(kLoginPageRoute, MakeLoginPage());
  cairo_surface_t* rest = snapshot(win);
  save(rest, "login_page.png");
  EXPECT_GT(shareNear(rest, 0x0A1220, 8), 0.3);    // the page background
  EXPECT_GT(shareNear(rest, 0xFFFFFF, 8), 0.02);   // the Google button
  EXPECT_GT(shareNear(rest, 0x4B6EF0, 16), 0.01);  // the brand gradient of the login button
  cairo_surface_destroy(rest);

  ASSERT_TRUE(driver->type("login-email", "a@b.c"));
  ASSERT_TRUE(driver->type("login-password", "secret1"));
  ASSERT_TRUE(driver->tap("login-button"));
  ASSERT_TRUE(
      settleLoginScreens(host->view(), [&] { return driver->find("login-error") != nullptr; }));
  cairo_surface_t* incorrect = snapshot(win);
  save(incorrect, "login_incorrect_email.png");
  // Thin text covers few pixels, so the limit is low: 0.0005 of 400 x 720 is 144 pixels.
  EXPECT_GT(shareNear(incorrect, 0xF44336, 40), 0.0005);  // the red error line
  cairo_surface_destroy(incorrect);
  backToFirst();

  // Nothing is tapped on this page. It asks for its link by itself, so the answers must be
  // registered before it opens.
  backend->on(
      "POST", "/device-link/start",
      FakeResponse::success({{"link_id", "L1"},
                             {"user_code", "K7QP-2MXD"},
                             {"verify_url", "https://quelvovpn.test/link?code=K7QP-2MXD"}}));
  backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", "pending"}}));
  // Applied before the page is made, so the same MakeLoginPage call now gives the QR form.
  TvDevice::_apply(true);
  open(kLoginPageRoute, MakeLoginPage());
  ASSERT_TRUE(runMainLoopUntil([&] { return driver->find("tv-qr-code") != nullptr; }));
  // The code appears after the backend's reply, which can come after open() has settled, so the
  // view is settled again.
  settleLoginScreens(host->view());
  EXPECT_NE(driver->find("tv-qr-sign-in"), nullptr);
  EXPECT_EQ(driver->find("login-approval-button"), nullptr);
  cairo_surface_t* tv = snapshot(win);
  save(tv, "login_tv.png");
  cairo_surface_destroy(tv);
  backToFirst();
  TvDevice::resetForTest();

  backend->on("POST", "/signup",
              FakeResponse::json(400, {{"message", "Email already registered"}}));
  open(kSignUpPageRoute, MakeSignupPage(std::string("taken@quelvovpn.test"), true));
  ASSERT_TRUE(driver->type("signup-password", "secret1"));
  ASSERT_TRUE(driver->type("signup-confirmation", "secret1"));
  ASSERT_TRUE(driver->tap("signup-button"));
  ASSERT_TRUE(
      runMainLoopUntil([&] { return driver->find("signup_sign_in_with_this_email") != nullptr; }));
  settleLoginScreens(host->view());
  cairo_surface_t* taken = snapshot(win);
  save(taken, "signup_taken_email.png");
  EXPECT_GT(shareNear(taken, 0xF44336, 40), 0.0005);
  cairo_surface_destroy(taken);
  backToFirst();

  backend->on("POST", "/password-reset/request", FakeResponse::success());
  open(kResetPasswordRoute, MakeResetPasswordPage());
  ASSERT_TRUE(driver->type("reset-email", "user@quelvovpn.test"));
  ASSERT_TRUE(driver->tap("reset-button"));
  ASSERT_TRUE(runMainLoopUntil([&] { return driver->find("password-reset-sent") != nullptr; }));
  settleLoginScreens(host->view());
  // Taken before the closing wait below, because the overlay does not stay.
  cairo_surface_t* sent = snapshot(win);
  save(sent, "reset_sent_overlay.png");
  EXPECT_GT(shareNear(sent, 0x2E7D32, 30), 0.001);  // the check mark
  cairo_surface_destroy(sent);
  // The overlay closes itself and the stack ends on the first route.
  ASSERT_TRUE(runMainLoopUntil([&] { return rootNavigator()->routes().size() == 1; }, 6s));
}

TEST_F(LoginScreens, TheApprovalAndQrPagesRenderInTheirStates) {
  struct Shot {
    const char* file;
    nlohmann::json start;  // the start's data; null: the start fails
    const char* pollStatus;
    const char* shownKey;
    uint32_t colour;  // a colour the state shows
  };
  const nlohmann::json link = {{"link_id", "L1"}, {"user_code", "K7QP-2MXD"}, {"interval", 1}};
  nlohmann::json match = link;
  // The match code is the only difference between the first two shots, and it decides which code
  // the page shows.
  match["match_code"] = "42";
  const std::vector<Shot> shots = {
      {"login_approval_code.png", link, "pending", "login-approval-code", 0x597CFF},
      {"login_approval_match.png", match, "pending", "login-approval-match-code", 0x597CFF},
      {"login_approval_expired.png", link, "expired", "login-approval-expired", 0x597CFF},
      {"login_approval_denied.png", link, "denied", "login-approval-denied", 0xF44336},
      {"login_approval_failed.png", nullptr, "pending", "login-approval-failed", 0xF44336},
  };
  for (const auto& s : shots) {
    // The same checks run for every row, so a failure names its picture.
    SCOPED_TRACE(s.file);
    // Registered again on each round before the page opens; the test relies on the newest answer
    // being the one used.
    backend->on(
        "POST", "/login-approval/start",
        s.start.is_null() ? FakeResponse::refusal(500, "down") : FakeResponse::success(s.start));
    backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", s.pollStatus}}));
    open(kLoginApprovalWaitRoute, MakeLoginApprovalWaitPage("user@quelvovpn.test"));
    ASSERT_TRUE(runMainLoopUntil([&] { return driver->find(s.shownKey) != nullptr; }));
    settleLoginScreens(host->view());
    cairo_surface_t* shot = snapshot(win);
    save(shot, s.file);
    EXPECT_GT(shareNear(shot, s.colour, 40), 0.001);
    cairo_surface_destroy(shot);
    backToFirst();
  }

  backend->on(
      "POST", "/device-link/start",
      FakeResponse::success({{"link_id", "L1"},
                             {"user_code", "K7QP-2MXD"},
                             {"verify_url", "https://quelvovpn.test/link?code=K7QP-2MXD"}}));
  backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", "pending"}}));
  open(kLoginQrRoute, MakeLoginQrPage());
  ASSERT_TRUE(runMainLoopUntil([&] { return driver->find("tv-qr-code") != nullptr; }));
  settleLoginScreens(host->view());
  cairo_surface_t* qr = snapshot(win);
  save(qr, "login_qr_page.png");
  // Both colours are checked, since a blank white square would pass the first test alone.
  EXPECT_GT(shareNear(qr, 0xFFFFFF, 8), 0.05);  // the code's white square
  EXPECT_GT(shareNear(qr, 0x000000, 8), 0.02);  // and its dark modules
  cairo_surface_destroy(qr);
  backToFirst();
}

TEST(LoginRealProgram, OpensOnTheGuestHomeAgainstTheSimulator) {
  const char* display = g_getenv("DISPLAY");
  if (!display) GTEST_SKIP() << "no display (run under xvfb-run)";
  std::string why;
  auto bus = desktop_session::PrivateBus::start(&why);
  if (!bus) GTEST_SKIP() << why;
  testing::SimulatorProcess sim;
  // The bus's folder also serves as the program's home, keeping its data, config and cache apart
  // from the user's.
  const std::string dir = bus->directory();
  const std::string log = dir + "/desktop.log";
  const std::string program = std::string(QUELVO_BINARY_DIR) + "/bin/quelvo_desktop";
  // The x11 backend makes the window appear on the X display that is captured below, even in a
  // Wayland session.
  std::map<std::string, std::string> env{
      {"DBUS_SESSION_BUS_ADDRESS", bus->address()},
      {"QUELVO_TEST_MODE", "1"},
      {"GDK_BACKEND", "x11"},
      {"NO_AT_BRIDGE", "1"},
      {"HOME", dir},
      {"XDG_DATA_HOME", dir + "/data"},
      {"XDG_CONFIG_HOME", dir + "/config"},
      {"XDG_CACHE_HOME", dir + "/cache"},
  };
  for (const char* name : {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET",
                           "QUELVO_GOOGLE_ACCOUNTS_BASE", "QUELVO_GOOGLE_CLIENT_ID"}) {
    // A variable the simulator leaves empty is not passed on as an empty string.
    if (!sim.env(name).empty()) env[name] = sim.env(name);
  }
  // The shell takes the program as $0 and the log as $1. With exec the program replaces the shell,
  // so app.running() speaks of the program itself.
  desktop_session::ChildProcess app({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program, log}, env);

  // The guest home: the start sheet with its sign-in actions at the bottom of the window.
  const std::string shot = std::string(QUELVO_BINARY_DIR) + "/login_real_program.png";
  // A picture from an earlier run must not be mistaken for this one.
  g_remove(shot.c_str());
  // Kept outside the lambda so that a failure can report the last measured shares.
  double white = 0, sheet = 0;
  const bool shown = desktop_session::pollUntil(
      [&] {
        const std::string cmd = "import -display '" + std::string(display) + "' -window root '" +
                                shot + "' 2>/dev/null";
        // A failed capture only means another try until the time runs out.
        if (std::system(cmd.c_str()) != 0) return false;
        cairo_surface_t* s = cairo_image_surface_create_from_png(shot.c_str());
        // Cairo returns an error surface rather than null, and it still has to be destroyed.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
          cairo_surface_destroy(s);
          return false;
        }
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        // The window is taken to be centred. On a 1280 x 800 screen its corner is at 440, 40; a
        // screen smaller than the window gives 0.
        const int x0 = std::max(0, (w - 400) / 2), y0 = std::max(0, (h - 720) / 2);
        white = shareNear(s, 0xFFFFFF, 8, x0, y0, std::min(w, x0 + 400), std::min(h, y0 + 720));
        // Only the bottom 180 rows of the window are measured, from 540 to 720, where the sheet
        // lies.
        sheet =
            shareNear(s, 0x0E1A30, 4, x0, y0 + 540, std::min(w, x0 + 400), std::min(h, y0 + 720));
        cairo_surface_destroy(s);
        return white > 0.001 && sheet > 0.2;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(shown) << "white " << white << ", sheet " << sheet;
  // The program could draw its home and then exit, so it must still be running after the picture.
  EXPECT_TRUE(app.running());
}

}  // namespace
}  // namespace quelvo
