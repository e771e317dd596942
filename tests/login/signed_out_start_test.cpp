// The home while signed out: its start sheet offers sign-in and sign-up, and end to end against
// quelvo-sim the demo account signs in from there, sees its services and connects.
#include <cstdlib>

#include "../home/fake_home_engine.h"
#include "auth_pages_fixture.h"
#include "pages/home/home_page.h"
#include "pages/home/home_page_state.h"
#include "pages/home/home_seams.h"
#include "pages/signup_page.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Two set-ups exercise the signed-out home. The first puts it on a fake engine as the root page
// and checks only where its two buttons lead. The second runs a simulator process, points the
// daemon socket variable and the API base at it, and follows one account from the guest sheet
// through sign-in to a connected and then stopped tunnel. Its environment and session must be in
// place before the first widget is pumped, and its destructor undoes them for the tests that
// follow.
class GuestHomeTest : public AuthPagesTest {
 protected:
  GuestHomeTest() : AuthPagesTest(MakeHomePage({.engine = std::make_shared<FakeHomeEngine>()})) {
    settle();
  }
};

TEST_F(GuestHomeTest, TheStartSheetOpensTheLoginAndTheSignUpPages) {
  // Nothing opens by itself.
  EXPECT_EQ(depth(), 1u);
  ASSERT_TRUE(tester.exists(Key("home-guest-login")));
  ASSERT_TRUE(tester.exists(Key("home-guest-signup")));
  EXPECT_FALSE(tester.exists(Key("home-vpn-sheet")));
  tester.tap(Key("home-guest-login"));
  settle();
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  tester.tap(Key("auth-back"));
  settle();
  // The login page has to be gone before the sheet beneath it can be tapped again.
  ASSERT_EQ(depth(), 1u);
  tester.tap(Key("home-guest-signup"));
  settle();
  EXPECT_EQ(topRoute(), kSignUpPageRoute);
}

class SimulatorStart : public StoreTest {
 protected:
  SimulatorStart() : tester(&clock) {
    // The value is copied because setenv may invalidate the pointer from getenv. The optional
    // keeps an unset variable apart from an empty one, so the destructor can restore either.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    MyAPI::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    // The hook captures this, so it must not be called once the fixture is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  ~SimulatorStart() override {
    MyAPI::resetForTest();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }

  // The fake clock moves only when pumped, so each check pumps a 16 ms frame while the main loop
  // serves the real I/O with the simulator.
  bool until(const std::function<bool()>& done) {
    return runMainLoopUntil(
        [&] {
          tester.pump(16ms);
          return done();
        },
        std::chrono::seconds(20));
  }

  // Declared before the tester, so the simulator is destroyed after it and outlives the widgets.
  SimulatorProcess sim;
  fake::FakePlatform platform;
  WidgetTester tester;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(SimulatorStart, TheDemoAccountSignsInFromTheGuestHomeAndConnects) {
  tester.setSize({480, 1000});
  tester.pumpWidget(Navigator(
      {.routes = {{"/", [](BuildContext&, const RouteSettings&) { return MakeHomePage(); }}},
       .root = true}));
  tester.pump(600ms);
  tester.tap(Key("home-guest-login"));
  tester.pump(600ms);
  ASSERT_TRUE(tester.exists(Key("login-page")));
  tester.enterText(Key("login-email"), "demo@quelvovpn.test");
  tester.enterText(Key("login-password"), "demo1234");
  tester.tap(Key("login-button"));
  // The login page must be gone too, not just the service sheet present. If the wait fails, the
  // page's error text is added to the failure message.
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester.pump(16ms);
    return tester.exists(Key("home-vpn-sheet")) && !tester.exists(Key("login-page"));
  })) << (tester.exists(Key("login-error")) ? tester.textOf(Key("login-error")) : "");
  EXPECT_TRUE(MyAPI::auth());
  EXPECT_FALSE(tester.exists(Key("home-guest-login")));

  // The ring connects the selected service through the daemon, and a second tap stops it.
  auto homeState = [&] {
    return tester.stateOf<HomePageState>(byType<HomePage>()).model().connect.connectState;
  };
  // Asks for the tunnel's status directly, apart from what the page shows. A query that does not
  // finish counts as unknown, which fails the comparison instead of reading an unfinished result.
  auto daemonState = [&] {
    const auto state = MyVPN::status();
    return runMainLoopUntil([&] { return state.done(); }) ? state.get() : TunnelStatus::unknown;
  };
  ASSERT_TRUE(until([&] { return tester.exists(Key("home-ring")); }));
  tester.tap(Key("home-ring"));
  ASSERT_TRUE(until([&] { return homeState() == ConnectState::connect; }));
  EXPECT_EQ(daemonState(), TunnelStatus::connected);
  tester.tap(Key("home-ring"));
  ASSERT_TRUE(until([&] { return homeState() == ConnectState::disconnect; }));
  EXPECT_EQ(daemonState(), TunnelStatus::disconnected);
}

}  // namespace
}  // namespace quelvo::testing
