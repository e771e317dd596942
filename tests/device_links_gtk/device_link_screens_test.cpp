// The approving device's pages in a real 400 x 720 window (the test command runs under Xvfb):
// saves device_link_login_match.png, device_link_device.png, device_link_outcome.png,
// device_link_sign_in.png and devices_page.png in the build directory.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "pages/device_link_page.h"
#include "pages/devices_page.h"
#include "quelvo_build_paths.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "support/settle_view.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/fonts.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using json = nlohmann::json;

// Draws the window into an image of its allocated size, so the window has to be laid out first.
// The caller owns the surface and destroys it; releasing the drawing context does not end it.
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
  // Cairo may hold drawing back, and direct access to the pixels is valid only after a flush.
  cairo_surface_flush(s);
  const auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  long n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stride bytes apart, which may be more than 4 * w. An ARGB32 pixel is one
      // native-endian 32-bit value, so the shifts 16, 8 and 0 give red, green and blue on any
      // machine; alpha is not compared.
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      // The int casts keep a negative difference from wrapping. With c 0x0A1220 and tol 8,
      // 0x0F1420 counts (5, 2, 0) and 0x141220 does not (10 in red).
      auto d = [&](int sh) { return std::abs(int((p >> sh) & 0xff) - int((c >> sh) & 0xff)); };
      n += d(16) <= tol && d(8) <= tol && d(0) <= tol;
    }
  return static_cast<double>(n) / (w * h);
}

// Runs the loop until ready() holds, the top route has ended its transition and the view is still;
// a failure past the limit.
bool settleDeviceLinkScreens(
    const RootView& view, const std::function<bool()>& ready = [] { return true; }) {
  const bool done = testing::settleView(view, [&] {
    NavigatorState* nav = rootNavigator();
    Route* top = nav ? nav->current() : nullptr;
    return ready() && top && !top->animation().isAnimating();
  });
  EXPECT_TRUE(done) << "the page did not come to rest";
  return done;
}

// Depth-first search that gives the first element with the key, or null. The pointer belongs to
// the view and is good only while that element stays in the tree.
Element* find(RootView& view, const std::string& key) {
  Element* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
    // The visitor cannot tell visitChildren to stop, so this test keeps later siblings from
    // replacing the first match.
    if (found) return;
    if (e.widget()->key == Key(key)) {
      found = &e;
      return;
    }
    e.visitChildren(walk);
  };
  if (auto* r = view.rootElement()) walk(*r);
  return found;
}

class DeviceLinkScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtk_init_check reports a missing display instead of ending the process. TearDown still runs
    // after a skip, so it must not rely on host or win.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(registerFonts());
    MyAPI::resetForTest();
    StartupSeams::resetForTest();
    Prefs::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    host = std::make_unique<RenderHost>();
    win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    gtk_widget_set_size_request(host->widget(), 400, 720);
    gtk_container_add(GTK_CONTAINER(win), host->widget());
    // Set before the window is shown, or the first layout could pass unnoticed and the wait below
    // would run out.
    host->setFirstLayoutCallback([this] { first = true; });
    // The home route is an empty page whose builder keeps its context in page, the place from
    // which open() pushes.
    ASSERT_TRUE(runApp(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  page = &c;
                                                  return PrimaryBackground(SizedBox(0, 0));
                                                });
                                              }}},
                                  .root = true})));
    gtk_widget_show_all(win);
    ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));
  }
  void TearDown() override {
    MyAPI::resetForTest();
    StartupSeams::resetForTest();
  }
  void signIn() {
    fakes::JwtClaims c;
    // The expiry is in whole seconds, one hour past the scheduler's wall time, so the token is
    // current by that same clock.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "user@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
  }
  void open(const char* name, Widget w, const char* shownKey) {
    (void)MyNavigator::pushToRightRaw(*page, name, std::move(w));
    // Waiting for the key comes first: a page still loading could be at rest too, and the picture
    // would miss its content.
    ASSERT_TRUE(runMainLoopUntil([&] { return find(host->view(), shownKey) != nullptr; }));
    settleDeviceLinkScreens(host->view());
  }
  void shoot(const char* name) {
    cairo_surface_t* shot = snapshot(win);
    const std::string path = std::string(QUELVO_BINARY_DIR) + "/" + name;
    EXPECT_EQ(cairo_surface_write_to_png(shot, path.c_str()), CAIRO_STATUS_SUCCESS);
    // Of 400 x 720 = 288000 pixels more than 86400 must match. A black window fails, as its blue
    // is 32 away.
    EXPECT_GT(shareNear(shot, 0x0A1220, 8), 0.3);  // the page background
    cairo_surface_destroy(shot);
  }
  void backToFirst() {
    // The home page stays, so the context in page can be used by the next open().
    rootNavigator()->popUntilFirst();
    settleDeviceLinkScreens(host->view());
  }

  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
  std::unique_ptr<RenderHost> host;
  GtkWidget* win = nullptr;
  bool first = false;
  BuildContext* page = nullptr;
};

TEST_F(DeviceLinkScreens, ThePagesRenderInTheirStates) {
  // Taken before signIn(), because nothing in this test signs out again and the sign-in state
  // shows only without a session.
  open(kDeviceLinkRoute, MakeDeviceLinkPage("ABCD-EFGH"), "device-link-sign-in");
  shoot("device_link_sign_in.png");
  backToFirst();

  signIn();
  const json facts = {{"platform", "android"},
                      {"app_version", "2.6.0+410"},
                      {"install", "play"},
                      {"device_name", "Pixel 9"},
                      {"ip", "198.51.100.23"},
                      {"status", "pending"},
                      {"city", "Riga"},
                      {"country", "Latvia"},
                      {"kind", "login"},
                      {"match_required", true},
                      {"match_options", {"17", "42", "93"}}};
  backend->on("GET", "/device-link/info", FakeResponse::success(facts));
  open(kDeviceLinkRoute, MakeDeviceLinkPage("ABCD-EFGH"), "device-link-match");
  shoot("device_link_login_match.png");
  backToFirst();

  // The copy still carries match_required and the three numbers; the page for kind device is
  // awaited by its approve button all the same.
  json device = facts;
  device["kind"] = "device";
  device["device_name"] = "Living room TV";
  device["platform"] = "androidtv";
  backend->on("GET", "/device-link/info", FakeResponse::success(device));
  backend->on("POST", "/device-link/approve", FakeResponse::success());
  open(kDeviceLinkRoute, MakeDeviceLinkPage("ABCD-EFGH"), "device-link-approve");
  shoot("device_link_device.png");
  // Looked up after open() has settled, because globalRect() during the transition would give a
  // place the button then leaves.
  Element* approve = find(host->view(), "device-link-approve");
  ASSERT_NE(approve, nullptr);
  const Offset at = approve->globalRect().center();
  host->view().pointerDown(at);
  host->view().pointerUp(at);
  ASSERT_TRUE(
      runMainLoopUntil([&] { return find(host->view(), "device-link-outcome-title") != nullptr; }));
  settleDeviceLinkScreens(host->view());
  shoot("device_link_outcome.png");
  backToFirst();

  // No refresh answer is registered with this backend, so a refresh is made to succeed at once
  // without a request.
  MyAPI::hooks().session.refreshToken = [](std::function<bool()>) {
    return readyTask(RefreshOutcome{.success = true});
  };
  backend->on("GET", "/account/sessions",
              FakeResponse::success(json::array({{{"id", 9001},
                                                  {"current", true},
                                                  {"login_method", "password"},
                                                  {"platform", "linux"},
                                                  {"app_version", "2.5.1+123"},
                                                  {"install", "setup"},
                                                  {"device_name", "This laptop"},
                                                  {"ip", "127.0.0.1"},
                                                  {"created_at", "2026-12-01T10:00:00Z"},
                                                  {"last_seen_at", "2026-12-19T09:00:00Z"}},
                                                 {{"id", 7001},
                                                  {"current", false},
                                                  {"login_method", "qr"},
                                                  {"platform", "android"},
                                                  {"app_version", "2.4.1"},
                                                  {"install", "play"},
                                                  {"device_name", "Pixel 8"},
                                                  {"ip", "198.51.100.7"},
                                                  {"created_at", "2026-11-20T08:00:00Z"},
                                                  {"last_seen_at", "2026-12-19T08:25:00Z"}}})));
  // 7001 is the second session of the answer, so its card shows that the list has arrived.
  open(kDevicesPageRoute, MakeDevicesPage(), "devices-card-7001");
  shoot("devices_page.png");
}

}  // namespace
}  // namespace quelvo
