// End to end against quelvo-sim, signed in as the demo account: a login requested through the
// simulator's page opens the device link page at the application's next resume, the page
// approves it with the right number and the requester's poll is approved; the devices page lists
// the seeded devices and signs one out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "channels/app_lifecycle.h"
#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "my_app.h"
#include "pages/device_link_page.h"
#include "pages/devices_page.h"
#include "services/device_links.h"
#include "services/login_approval_pending.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_client.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"
#include "testing/widget_tester.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/navigator_ready.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The application's life cycle as the test moves it.
class TestLifecycle : public AppLifecycle {
 public:
  AppLifecycleState state() override { return state_; }
  Subscription addStateListener(std::function<void(AppLifecycleState)> listener) override {
    listeners_.push_back(std::move(listener));
    return Subscription();
  }
  void setExitHandler(std::function<Task<void>()>) override {}
  void setState(AppLifecycleState s) {
    state_ = s;
    for (auto& l : listeners_) l(s);
  }

 private:
  AppLifecycleState state_ = AppLifecycleState::resumed;
  std::vector<std::function<void(AppLifecycleState)>> listeners_;
};

class SimulatorApproval : public StoreTest {
 protected:
  SimulatorApproval() : tester(&clock) {
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    MyAPI::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
    StartupSeams::resetForTest();
    Prefs::resetForTest();
    LoginApprovalPending::resetForTest();
    installDeviceLinkStartupSeams();
    // A plain home: the placeholder home would open the login page while signed out.
    startupSeams().homePage.replace([] { return Widget(SizedBox(0, 0)); });
    platform.registry.registrarFor("lifecycle").provide<AppLifecycle>(lifecycle);
    tester.setSize({480, 1400});
  }
  ~SimulatorApproval() override {
    tester.pumpWidget(nullptr);
    LoginApprovalPending::resetForTest();
    StartupSeams::resetForTest();
    MyAPI::resetForTest();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      tester.pump();
      return task.done();
    })) << "the task did not finish";
    return task.get();
  }
  bool until(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      tester.pump();
      return done();
    });
  }
  // What another device (or a browser) gets from the simulator.
  HttpResponse fetch(const std::string& url, std::optional<json> body = std::nullopt) {
    BaseOptions options;
    options.validateStatus = acceptEveryStatus;
    HttpClient client(options);
    if (body) return await(client.post(url, RequestBody::ofJson(*body)));
    options.responseType = ResponseType::Text;
    HttpClient text(options);
    return await(text.get(url));
  }
  std::string origin() {
    const std::string base = sim.desktopBase();
    return base.substr(0, base.rfind("/api"));
  }
  std::string topRoute() {
    NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
    return navigator ? navigator->current()->name() : std::string();
  }

  SimulatorProcess sim;
  fake::FakePlatform platform;
  std::shared_ptr<TestLifecycle> lifecycle = std::make_shared<TestLifecycle>();
  WidgetTester tester;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(SimulatorApproval, ALoginRequestedElsewhereIsApprovedAndTheDevicesPageSignsOneOut) {
  const auto signedIn =
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234"));
  ASSERT_TRUE(signedIn.isSuccess()) << signedIn.message()->describe();
  // This run's first check finds nothing waiting; the root's own check after its first frame
  // then falls within the 30 s gap.
  EXPECT_EQ(await(LoginApprovalPending::check()), std::nullopt);
  tester.pumpWidget(MakeMyApp());
  tester.pump(100ms);
  tester.pumpAndSettle();
  ASSERT_EQ(topRoute(), "/");

  // Another device types the demo account's e-mail.
  const HttpResponse requested = fetch(origin() + "/sim/request-login?email=demo@quelvovpn.test");
  ASSERT_EQ(requested.status, 200) << requested.bodyText();
  std::map<std::string, std::string> facts;
  std::istringstream lines(requested.bodyText());
  for (std::string line; std::getline(lines, line);)
    if (const auto eq = line.find('='); eq != std::string::npos)
      facts[line.substr(0, eq)] = line.substr(eq + 1);

  // The next resume's check makes it the pending code, and the root opens its page.
  clock.advance(30s);
  lifecycle->setState(AppLifecycleState::hidden);
  lifecycle->setState(AppLifecycleState::resumed);
  ASSERT_TRUE(until([&] { return topRoute() == kDeviceLinkRoute; }));
  tester.pump(Duration(600));
  const std::string pick = "device-link-match-" + facts["match"];
  ASSERT_TRUE(until([&] { return tester.exists(Key(pick)); }));
  EXPECT_NE(tester.textOf(Key("device-link-device")).find("Pixel 9"), std::string::npos);
  tester.tap(Key(pick));
  ASSERT_TRUE(until([&] { return tester.exists(Key("device-link-outcome-title")); }));
  EXPECT_EQ(tester.textOf(Key("device-link-outcome-title")), tr("device_link_approved_title"));

  // The requesting device's next poll is approved with a session of the demo account.
  const HttpResponse polled =
      fetch(sim.desktopBase() + "/device-link/poll",
            json{{"link_id", facts["link_id"]}, {"device_secret", facts["device_secret"]}});
  ASSERT_EQ(polled.status, 200);
  const json answer = polled.data().value("data", json::object());
  EXPECT_EQ(answer.value("status", ""), "approved");
  EXPECT_TRUE(answer.value("access_token", json()).is_string());
  tester.tap(Key("device-link-done"));
  ASSERT_TRUE(until([&] { return topRoute() == "/"; }));

  spawn(MyNavigator::pushToRightOn(*navigatorOfKey(oskelNavigatorKey()), kDevicesPageRoute,
                                   MakeDevicesPage()),
        "devices page");
  ASSERT_TRUE(until([&] { return tester.exists(Key("devices-card-7001")); }));
  EXPECT_TRUE(tester.exists(Key("devices-card-7002")));
  tester.pump(Duration(600));
  tester.tap(Key("devices-disconnect-7001"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("devices-disconnect-confirm-7001")); }));
  tester.pump(Duration(600));
  tester.tap(Key("devices-disconnect-confirm-7001"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("devices-message")); }));
  ASSERT_TRUE(until([&] { return !tester.exists(Key("devices-card-7001")); }));
  EXPECT_TRUE(tester.exists(Key("devices-card-7002")));
}

}  // namespace
}  // namespace quelvo::testing
