// The simulator's demo account as a new user meets it in a 400 x 720 window: signed in from the
// guest home, its home shows the ring at the size the fit gives it, with the block under it above
// the sheet (home_demo.png); its settings hub reads the seeded credits (settings_demo.png).
#include <gtest/gtest.h>

#include <cstdlib>

#include "../home/fake_home_engine.h"
#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "pages/home/home_page.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_store.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "session/fake_keyring.h"
#include "support/screen_shots.h"
#include "support/simulator_process.h"
#include "support/temp_dir.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class DemoHome : public testing::ScreenTest {
 protected:
  void SetUp() override {
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    ActiveServicesCacheService::resetForTest();
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
    MyAPI::resetForTest();
    MyAPI::installSession();
    SessionStore::Options o;
    o.storage = std::make_shared<testing::FakeKeyring>();
    o.directory = [this]() -> std::optional<std::string> { return dir.str(); };
    MyAPI::_setSession(std::make_shared<SessionStore>(std::move(o)));
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    MyAPI::resetForTest();
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
    unsetenv(kDaemonSocketEnv);
  }
  // Every text drawn under the keyed element, joined by spaces.
  std::string textUnder(const std::string& key) {
    Element* e = driver->find(key);
    std::string out;
    std::function<void(Element&)> walk = [&](Element& x) {
      if (dynamic_cast<RenderElement*>(&x) && x.renderObject()) {
        const std::string t = x.renderObject()->debugText();
        if (!t.empty()) out += (out.empty() ? "" : " ") + t;
      }
      x.visitChildren(walk);
    };
    if (e) walk(*e);
    return out;
  }
  Rect rectOf(const std::string& key) {
    Element* e = driver->find(key);
    return e ? e->globalRect() : Rect{};
  }

  testing::SimulatorProcess sim;
  testing::TempDir dir;
  fake::FakePlatform platform;
};

TEST_F(DemoHome, TheRingKeepsItsSizeAboveTheSheetAndTheHubReadsTheCredits) {
  open("/home", MakeHomePage({.engine = std::make_shared<testing::FakeHomeEngine>()}));
  ASSERT_TRUE(driver->tap("home-guest-login"));
  ASSERT_TRUE(driver->waitFor("login-email"));
  settle();
  ASSERT_TRUE(driver->type("login-email", "demo@quelvovpn.test"));
  ASSERT_TRUE(driver->type("login-password", "demo1234"));
  ASSERT_TRUE(driver->tap("login-button"));
  ASSERT_TRUE(driver->waitFor("home-vpn-sheet", 20s));
  ASSERT_TRUE(driver->waitFor("vpn-sheet-island"));
  // Let the ring fit and the sheet settle.
  settle();

  const Rect ring = rectOf("home-ring");
  const Rect check = rectOf("home-connection-check");
  const Rect sheetTop = rectOf("vpn-sheet-island");
  cairo_surface_t* shot = snapshot();
  save(shot, "home_demo.png");
  cairo_surface_destroy(shot);
  SCOPED_TRACE(::testing::Message()
               << "ring " << ring.top() << "+" << ring.height << ", sheet " << sheetTop.top());
  // The ring keeps more than the tight minimum (64), and nothing but the top air stands above it.
  EXPECT_GE(ring.height, 80);
  EXPECT_LT(ring.top(), 64 + 24 + 80);
  // The block follows the ring and ends above the sheet.
  if (check.height > 0) {
    EXPECT_GE(check.top(), ring.bottom());
    EXPECT_LE(check.bottom(), sheetTop.top() + 1);
  }

  // The hub's account card carries the amount the simulator seeded.
  ASSERT_TRUE(driver->tap("home-settings"));
  ASSERT_TRUE(driver->waitFor("settings-account-credits"));
  settle();
  const std::string credits = textUnder("settings-account-credits");
  EXPECT_NE(credits.find("USD 12.50"), std::string::npos) << credits;
  cairo_surface_t* hub = snapshot();
  save(hub, "settings_demo.png");
  cairo_surface_destroy(hub);
}

}  // namespace
}  // namespace quelvo
