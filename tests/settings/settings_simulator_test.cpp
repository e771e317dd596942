// End to end against quelvo-sim: the demo account signs in from the guest home, opens the
// hub from its settings button, sees its card, signs out there and goes back to the guest home.
#include <cstdlib>

#include "../home/fake_home_engine.h"
#include "fake/fake_platform.h"
#include "pages/home/home_page.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_client.h"
#include "session/store_fixture.h"
#include "settings_fixture.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// The base fixture is built first and `sim` is the first member, so the simulator object exists
// before the constructor body asks it for its socket and its address. The destructor body runs
// while the members are still alive, so the widget tree is gone before the simulator is.
class SettingsSimulator : public StoreTest {
 protected:
  SettingsSimulator() : tester(&clock) {
    // An optional keeps "was not set" apart from "was set to an empty text", so the destructor can
    // either restore the variable or remove it.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    SettingsSeams::resetForTest();
    SettingsPage::resetForTest();
    MyAPI::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    // The hook captures the fixture and asks the simulator for its base again on each call, so
    // nothing may call it once the fixture is destroyed.
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  ~SettingsSimulator() override {
    // The pages are unmounted first, while the session and the settings state they were using
    // still exist.
    tester.pumpWidget(SizedBox(0, 0));
    MyAPI::resetForTest();
    SettingsPage::resetForTest();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }
  // Each poll pumps a 16 ms frame before it asks `done`, so the condition sees widgets rebuilt
  // from replies that arrived on the main loop.
  bool until(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      tester.pump(16ms);
      return done();
    });
  }

  SimulatorProcess sim;
  fake::FakePlatform platform;
  WidgetTester tester;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(SettingsSimulator, TheDemoAccountSeesItsCardAndSignsOutFromTheHub) {
  tester.setSize({480, 2600});
  // The tunnel is not this test's: a scripted controller keeps the daemon out.
  auto engine = std::make_shared<FakeHomeEngine>();
  tester.pumpWidget(Navigator({.routes = {{"/",
                                           [engine](BuildContext&, const RouteSettings&) {
                                             // The route builder holds its own shared reference to
                                             // the engine, so building the home again gives it the
                                             // same engine.
                                             return MakeHomePage({.engine = engine});
                                           }}},
                               .root = true}));
  tester.pump(600ms);
  tester.tap(Key("home-guest-login"));
  tester.pump(600ms);
  ASSERT_TRUE(tester.exists(Key("login-page")));
  tester.enterText(Key("login-email"), "demo@quelvovpn.test");
  tester.enterText(Key("login-password"), "demo1234");
  tester.tap(Key("login-button"));
  // Both halves matter: the settings button shows that the home has changed for the account, and
  // the missing login page shows that nothing is left above it to take the next tap.
  ASSERT_TRUE(until(
      [&] { return tester.exists(Key("home-settings")) && !tester.exists(Key("login-page")); }));

  tester.tap(Key("home-settings"));
  tester.pump(600ms);
  ASSERT_TRUE(until([&] { return tester.exists(Key("settings-account-card")); }));
  EXPECT_EQ(tester.textOf(Key("settings-account-email")), "demo@quelvovpn.test");
  // The id is not fixed here. The label and a space with nothing after them would mean an empty
  // id, and that is all this line rules out.
  EXPECT_NE(tester.textOf(Key("settings-account-client-id")), tr("client_id") + " ");
  EXPECT_EQ(tester.textOf(Key("settings-account-credits")), tr("credits") + " USD 12.50");

  // The answer is queued before the tap, because the question can come up as soon as the tap is
  // handled.
  platform.alerts->answers.push_back(size_t{1});
  tester.tap(Key("settings-logout-button"));
  // The text after the check is built only when it fails, and tells a missing question from a
  // refused sign-out.
  ASSERT_TRUE(until([&] { return tester.exists(Key("settings-login-button")); }))
      << platform.alerts->shown.size() << " alerts; "
      << (tester.exists(Key("settings-error")) ? tester.textOf(Key("settings-error")) : "no error")
      << "; signed in " << MyAPI::auth();
  EXPECT_FALSE(MyAPI::auth());
  tester.pump(600ms);
  // Signing out must leave the hub on top and not open the login page by itself.
  EXPECT_FALSE(tester.exists(Key("login-page")));

  tester.tap(Key("settings-back"));
  tester.pump(600ms);
  EXPECT_TRUE(tester.exists(Key("home-guest-login")));
  EXPECT_FALSE(tester.exists(Key("settings-page")));
}

}  // namespace
}  // namespace quelvo::testing
