// The simulator's paired account in a 400 x 720 window: signed in, home shows the exit's trial
// reminder card (pair_entry_home_paired.png), its button opens the choice page, and the free
// entry switched on there turns the card into the free entry's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../home/fake_home_engine.h"
#include "fake/fake_platform.h"
#include "features/pair_entry/entry_choice_page.h"
#include "features/pair_entry/pair_entry_watch.h"
#include "localization/translations.h"
#include "pages/home/home_page.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/pair_entry/pair_entry_wiring.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_store.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "session/fake_keyring.h"
#include "support/screen_shots.h"
#include "support/simulator_process.h"
#include "support/temp_dir.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class PairedHome : public testing::ScreenTest {
 protected:
  void SetUp() override {
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    ActiveServicesCacheService::resetForTest();
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
    PairEntryWatch::resetForTest();
    // The pair entry's neighbours as the program installs them, its watch fetching.
    installPairEntryNeighbours();
    installPairEntryPages(pages());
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
    PairEntryWatch::resetForTest();
    unsetenv(kDaemonSocketEnv);
  }

  TestModeSwitch::Force watching{PairEntryWatch::enabled(), true};
  testing::SimulatorProcess sim;
  testing::TempDir dir;
  fake::FakePlatform platform;
};

TEST_F(PairedHome, TheCardOpensTheChoiceAndTheFreeEntryReplacesTheTrial) {
  open("/home", MakeHomePage({.engine = std::make_shared<testing::FakeHomeEngine>()}));
  ASSERT_TRUE(driver->tap("home-guest-login"));
  ASSERT_TRUE(driver->waitFor("login-email"));
  settle();
  ASSERT_TRUE(driver->type("login-email", "paired@quelvovpn.test"));
  ASSERT_TRUE(driver->type("login-password", "demo1234"));
  ASSERT_TRUE(driver->tap("login-button"));
  ASSERT_TRUE(driver->waitFor("home-vpn-sheet", 20s));
  ASSERT_TRUE(driver->waitFor("pair-entry-card", 20s)) << driver->textUnder();
  settle();
  EXPECT_TRUE(driver->shows(tr("pe_trial_button"), "pair-entry-card-button"));
  EXPECT_GT(shoot("pair_entry_home_paired.png", 0xFF597CFF, 30), 0.0005);

  ASSERT_TRUE(driver->tap("pair-entry-card-button"));
  ASSERT_TRUE(settleOn("pair-entry-choice"));
  ASSERT_TRUE(driver->tap("pair-entry-option-free"));
  ASSERT_TRUE(
      settleUntil([&] { return driver->shows(tr("pe_free_activate"), "pair-entry-choice-pay"); }));
  ASSERT_TRUE(driver->tap("pair-entry-choice-pay"));
  // The page closes with the entry on, and the refreshed options give the free entry's card.
  ASSERT_TRUE(settleWithout("pair-entry-choice"));
  ASSERT_TRUE(settleUntil([&] {
    return driver->shows(tr("pe_free_button"), "pair-entry-card-button");
  })) << driver->textUnder("pair-entry-card");
}

}  // namespace
}  // namespace quelvo
