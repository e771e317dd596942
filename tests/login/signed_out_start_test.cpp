// The placeholder home while signed out: it opens the login page once each time it turns signed
// out, and end to end against quelvo-sim the demo account signs in from there.
#include <cstdlib>

#include "auth_pages_fixture.h"
#include "pages/login_page.h"
#include "pages/placeholder_home_page.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class PlaceholderHomeTest : public AuthPagesTest {
 protected:
  PlaceholderHomeTest() : AuthPagesTest(PlaceholderHome()) { settle(); }
  void turn(std::optional<std::string> access) {
    MyAPI::_setAccessToken(std::move(access));
    MyAPI::_raiseAccountRevision();
    settle();
  }
};

TEST_F(PlaceholderHomeTest, OpensTheLoginPageOnceEachTimeItTurnsSignedOut) {
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  tester.tap(Key("auth-back"));
  settle();
  ASSERT_EQ(depth(), 1u);
  EXPECT_TRUE(tester.exists(Key("placeholder-home-login")));
  EXPECT_TRUE(tester.exists(Key("placeholder-home-signup")));
  // Another account change while signed out opens nothing.
  MyAPI::_raiseAccountRevision();
  settle();
  EXPECT_EQ(depth(), 1u);

  turn(token("acc-1", "s1", 3600, "someone@quelvovpn.test"));
  EXPECT_EQ(depth(), 1u);
  EXPECT_EQ(tester.textOf(Key("placeholder-home-email")), "someone@quelvovpn.test");
  EXPECT_FALSE(tester.exists(Key("placeholder-home-login")));

  turn(std::nullopt);
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  EXPECT_EQ(depth(), 2u);
}

TEST_F(PlaceholderHomeTest, TheSignUpButtonOpensTheStandalonePage) {
  tester.tap(Key("auth-back"));
  settle();
  tester.tap(Key("placeholder-home-signup"));
  settle();
  EXPECT_EQ(topRoute(), "Sign Up Page");
}

class SimulatorStart : public StoreTest {
 protected:
  SimulatorStart() : tester(&clock) {
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    MyAPI::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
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

  SimulatorProcess sim;
  fake::FakePlatform platform;
  WidgetTester tester;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(SimulatorStart, TheDemoAccountSignsInFromTheSignedOutStart) {
  tester.setSize({480, 1400});
  tester.pumpWidget(Navigator(
      {.routes = {{"/", [](BuildContext&, const RouteSettings&) { return PlaceholderHome(); }}},
       .root = true}));
  tester.pump(600ms);
  ASSERT_TRUE(tester.exists(Key("login-page")));
  tester.enterText(Key("login-email"), "demo@quelvovpn.test");
  tester.enterText(Key("login-password"), "demo1234");
  tester.tap(Key("login-button"));
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester.pump(16ms);
    return tester.exists(Key("placeholder-home-email")) && !tester.exists(Key("login-page"));
  })) << (tester.exists(Key("login-error")) ? tester.textOf(Key("login-error")) : "");
  EXPECT_EQ(tester.textOf(Key("placeholder-home-email")), "demo@quelvovpn.test");
  EXPECT_TRUE(MyAPI::auth());
}

}  // namespace
}  // namespace quelvo::testing
