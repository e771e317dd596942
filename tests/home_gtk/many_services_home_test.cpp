// The simulator's company-sized account signed in through the form in a real window, with the
// accessibility bridge following the tree as it does for a screen reader: home shows with its
// sheet, having built only the rows in view of its 3,000 services.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "../home/fake_home_engine.h"
#include "gtk/accessible.h"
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

class ManyServicesHome : public testing::ScreenTest {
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
  size_t builtTiles() {
    size_t n = 0;
    std::function<void(Element&)> walk = [&](Element& e) {
      if (e.widget()->typeName() == "VpnRouteTile") ++n;
      e.visitChildren(walk);
    };
    if (auto* r = host->view().rootElement()) walk(*r);
    return n;
  }

  testing::SimulatorProcess sim;
  testing::TempDir dir;
};

TEST_F(ManyServicesHome, ThreeThousandServicesReachHomeBuildingOnlyTheRowsInView) {
  open("/home", MakeHomePage({.engine = std::make_shared<testing::FakeHomeEngine>()}));
  ASSERT_TRUE(driver->tap("home-guest-login"));
  ASSERT_TRUE(driver->waitFor("login-email"));
  settle();
  // Someone reads the tree: the bridge follows every change from now on.
  host->accessibility().refresh();
  ASSERT_TRUE(driver->type("login-email", "many3000@quelvovpn.test"));
  ASSERT_TRUE(driver->type("login-password", "demo1234"));
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(driver->tap("login-button"));
  // Before, a list this long kept home from showing for minutes; 20 s is far beyond a busy
  // machine's worst for it now.
  ASSERT_TRUE(driver->waitFor("home-vpn-sheet", 20s));
  ASSERT_TRUE(runMainLoopUntil([&] { return builtTiles() > 0; }, 20s));
  std::fprintf(stderr, "3000 services: home with its rows %lld ms after the press\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - pressed)
                                          .count()));
  EXPECT_LT(builtTiles(), 60u);
}

}  // namespace
}  // namespace quelvo
