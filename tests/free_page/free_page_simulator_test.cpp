// The free page as the simulator's free accounts open it by its route: the free account's saved
// route in the form, the expired account's panel.
#include "free_page_fixture.h"
#include "pages/free_vpn_page/free_vpn_page_wiring.h"
#include "services/startup/startup_seams.h"
#include "support/simulator_process.h"
#include "utils/page_registry.h"

namespace quelvo::testing {
namespace {

// Runs the page against a simulator process over its own HTTP address instead of the fake backend,
// and opens it through the page registry as the app does.
class FreePageSimulator : public HomeHarness {
 protected:
  // The connection, the page hooks and the startup hooks are global, so leftovers of an earlier
  // test are cleared before the page can use them.
  FreePageSimulator() {
    FreeVpnConnection::resetForTest();
    FreeVpnPageSeams::resetForTest();
    StartupSeams::resetForTest();
  }
  ~FreePageSimulator() override {
    // The page is unmounted and its work finished before the global state under it is reset.
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    StartupSeams::resetForTest();
    FreeVpnConnection::resetForTest();
  }
  // Signs in with a bare request and puts both tokens in place by hand, without the app's sign-in
  // flow. An ASSERT here leaves only this helper, so the test body goes on after a failed sign-in.
  void signInAs(const std::string& email) {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent =
        MyAPI::_client().request(base + "/sign-in", options,
                                 RequestBody::ofJson({{"email", email}, {"password", "demo1234"}}));
    const HttpResponse reply = await(sent);
    ASSERT_TRUE(reply.data().contains("data"));
    MyAPI::_setAccessToken(reply.data()["data"].value("token", ""));
    MyAPI::_setHeldRefreshToken(reply.data()["data"].value("refresh_token", ""));
  }
  // Opens the route by its name and waits for the first load. The result is null when the page
  // never appeared, so callers check it first.
  FreeVpnPageState* openFromHome() {
    tester.pumpWidget(SizedBox(0, 0));
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [](BuildContext&, const RouteSettings&) { return Text("root"); }}},
         .root = true}));
    EXPECT_TRUE(pages().has(kFreeVpnRoute));
    (void)pages().openOn(*rootNavigator(), kFreeVpnRoute, FreeVpnPageArgs{"home"});
    FreeVpnPageState* state = nullptr;
    EXPECT_TRUE(driveUntil([&] {
      tester.pump();
      if (!tester.exists(byType<FreeVpnPage>())) return false;
      state = &tester.stateOf<FreeVpnPageState>(byType<FreeVpnPage>());
      return state->_stepsEnded >= 1;
    }));
    tester.pumpAndSettle();
    return state;
  }

  // Must stay declared before base, whose initializer already calls the process; members are
  // initialized in this order.
  std::unique_ptr<SimulatorProcess> sim = std::make_unique<SimulatorProcess>();
  std::string base = sim->desktopBase();
};

TEST_F(FreePageSimulator, TheFreeAccountsRouteAndTheExpiredAccountsPanel) {
  ASSERT_FALSE(base.empty());
  // Has to be set before the page opens, so that its requests go to the simulator too.
  MyAPI::hooks().endpoint.currentBase = [this] { return base; };

  signInAs("free@quelvovpn.test");
  FreeVpnPageState* p = openFromHome();
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->_formState());
  EXPECT_EQ(p->_cityIds, (std::vector<int64_t>{201, 102}));
  EXPECT_TRUE(p->_savedLoaded);
  EXPECT_TRUE(tester.exists(Key("free-vpn-primary")));
  EXPECT_TRUE(tester.exists(Key("free-vpn-delete-button")));

  // The new tokens replace the first account's, and a fresh page is opened; p must not be used
  // from here on.
  signInAs("free-expired@quelvovpn.test");
  FreeVpnPageState* expired = openFromHome();
  ASSERT_TRUE(expired);
  ASSERT_TRUE(expired->_capabilities);
  EXPECT_EQ(expired->_capabilities->blockedReason, "free_period_expired");
  // The load itself succeeded, so the capabilities are there, but the blocked reason keeps the
  // form and its button away.
  EXPECT_FALSE(expired->_formState());
  EXPECT_FALSE(tester.exists(Key("free-vpn-primary")));
  EXPECT_FALSE(tester.exists(byText(tr("free_unavailable_title"))));  // the expired look instead
  EXPECT_TRUE(tester.exists(Key("free-unavailable-reason")));
}

}  // namespace
}  // namespace quelvo::testing
