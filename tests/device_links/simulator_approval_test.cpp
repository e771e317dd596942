// End to end against quelvo-sim, signed in as the demo account: a login requested through the
// simulator's page reaches this device at the next pending-approvals check (what a resume runs),
// the device link page approves it with the right number and the requester's poll is approved;
// the devices page lists the seeded devices and signs one out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "localization/translations.h"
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
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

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
    tester.setSize({480, 1400});
    tester.pumpWidget(Navigator({.routes = {{"/",
                                             [this](BuildContext&, const RouteSettings&) {
                                               return Builder([this](BuildContext& c) {
                                                 home = &c;
                                                 return SizedBox(0, 0);
                                               });
                                             }}},
                                 .root = true}));
  }
  ~SimulatorApproval() override {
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
  void open(const std::string& name, Widget page) {
    opened = MyNavigator::pushToRightRaw(*home, name, std::move(page));
    tester.pump(Duration(600));
  }

  SimulatorProcess sim;
  WidgetTester tester;
  BuildContext* home = nullptr;
  Task<std::any> opened;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(SimulatorApproval, ALoginRequestedElsewhereIsApprovedAndTheDevicesPageSignsOneOut) {
  const auto signedIn =
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234"));
  ASSERT_TRUE(signedIn.isSuccess()) << signedIn.message()->describe();

  // Another device types the demo account's e-mail.
  const HttpResponse requested = fetch(origin() + "/sim/request-login?email=demo@quelvovpn.test");
  ASSERT_EQ(requested.status, 200) << requested.bodyText();
  std::map<std::string, std::string> facts;
  std::istringstream lines(requested.bodyText());
  for (std::string line; std::getline(lines, line);)
    if (const auto eq = line.find('='); eq != std::string::npos)
      facts[line.substr(0, eq)] = line.substr(eq + 1);

  // The next resume's check makes it the pending code, which the root opens.
  std::optional<std::string> announced;
  const Subscription heard = DeviceLinks::instance().code().addListener(
      [&] { announced = DeviceLinks::instance().code().value(); });
  Task<void> checking = startupSeams().checkLoginApproval();
  await(checking);
  ASSERT_EQ(announced, facts["code"]);
  const auto pending = await(startupSeams().pendingDeviceLink());
  ASSERT_EQ(pending, facts["code"]);

  open(kDeviceLinkPageRoute, startupSeams().deviceLinkPage(*pending));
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
  ASSERT_TRUE(until([&] { return opened.done(); }));

  open(kDevicesPageRoute, MakeDevicesPage());
  ASSERT_TRUE(until([&] { return tester.exists(Key("devices-card-7001")); }));
  EXPECT_TRUE(tester.exists(Key("devices-card-7002")));
  tester.tap(Key("devices-disconnect-7001"));
  tester.pump(Duration(600));
  tester.tap(Key("devices-disconnect-confirm-7001"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("devices-message")); }));
  ASSERT_TRUE(until([&] { return !tester.exists(Key("devices-card-7001")); }));
  EXPECT_TRUE(tester.exists(Key("devices-card-7002")));
}

}  // namespace
}  // namespace quelvo::testing
