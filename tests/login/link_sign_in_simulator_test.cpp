// End to end against quelvo-sim: the QR page and the login approval wait page both end signed in
// once the simulator's site link page approves their link (by its code, or by the number the wait
// page shows).
#include <cstdlib>

#include "auth_pages_fixture.h"
#include "pages/login_approval_wait_page.h"
#include "pages/login_qr_page.h"
#include "services/my_api/http/http_client.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"
#include "utils/app_routes.h"
#include "widgets/auth/qr_code_view.h"
#include "widgets/custom_paint.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Runs the real session code against a simulator process: its socket and base address replace the
// usual ones, and the clock stays fake so that polling does not take real minutes.
class LinkSignInSimulator : public StoreTest {
 protected:
  LinkSignInSimulator() : tester(&clock) {
    // Copied into a string at once, because setenv below may invalidate the pointer getenv
    // returned.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    MyAPI::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    // Asks the simulator for its base on each call. The hook holds this, so it must not run after
    // the fixture is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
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
  ~LinkSignInSimulator() override {
    MyAPI::resetForTest();
    // An unset variable and an empty one are different, so a variable that was not set before is
    // removed instead of being set to nothing.
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }

  // The simulator's origin (its site pages sit at the root).
  std::string origin() {
    const std::string base = sim.desktopBase();
    // The search for the path starts after "://", or its slashes would be taken for the end of the
    // origin. With a four-letter scheme the mark is at 4 and the search starts at 7. A base
    // without a path is returned whole.
    const auto host = base.find("://");
    return base.substr(0, base.find('/', host == std::string::npos ? 0 : host + 3));
  }
  // Opens url as a browser would; true on a 200.
  bool visit(const std::string& url) {
    BaseOptions options;
    // Lets an error status come back as a normal reply, so visit can return false for it.
    options.validateStatus = acceptEveryStatus;
    options.responseType = ResponseType::Text;
    HttpClient browser(options);
    Task<HttpResponse> reply = browser.get(url);
    if (!runMainLoopUntil([&] { return reply.done(); })) return false;
    return reply.get().status == 200;
  }
  // Real I/O with the fake clock running at poll pace, until the page closed.
  bool signedInBy(Task<std::any>& page) {
    // Each pass moves the fake clock by 250 ms, so several polls fit into a short real wait. The
    // 20 s limit is real time, and reaching it returns false.
    return runMainLoopUntil(
        [&] {
          tester.pump(Duration(250));
          return page.done();
        },
        20s);
  }
  // Reads the text from the painter instead of decoding the picture. The code has to be on screen
  // already, so callers wait for its key first.
  std::string qrAddress() {
    Element* e = tester.find(Key("tv-qr-code"));
    const auto* painter =
        dynamic_cast<const QrCodePainter*>(e->widget().as<CustomPaintWidget>()->o.painter.get());
    return painter->data();
  }

  // Declared first, so the simulator outlives the tester and the other members declared here.
  SimulatorProcess sim;
  fake::FakePlatform platform;
  WidgetTester tester;
  BuildContext* home = nullptr;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(LinkSignInSimulator, TheQrPageSignsInOnceTheLinkPageApprovesIt) {
  Task<std::any> page = MyNavigator::pushToRightRaw(*home, kLoginQrRoute, MakeLoginQrPage());
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester.pump(Duration(16));
    return tester.exists(Key("tv-qr-code"));
  }));
  ASSERT_TRUE(visit(qrAddress()));
  ASSERT_TRUE(signedInBy(page));
  const std::any result = page.get();
  // The pointer form gives null for another type, so a page that closed without a bool fails here
  // instead of throwing on the next line.
  ASSERT_TRUE(std::any_cast<bool>(&result));
  EXPECT_TRUE(std::any_cast<bool>(result));
  EXPECT_TRUE(MyAPI::auth());
}

TEST_F(LinkSignInSimulator, TheWaitPageSignsInOnceTheLinkPageApprovesTheNumberItShows) {
  Task<std::any> page = MyNavigator::pushToRightRaw(
      *home, kLoginApprovalWaitRoute, MakeLoginApprovalWaitPage("demo@quelvovpn.test"));
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester.pump(Duration(16));
    return tester.exists(Key("login-approval-match-code"));
  }));
  // The number is taken from the screen, so the approval succeeds only if the page shows the one
  // the simulator issued.
  const std::string number = tester.textOf(Key("login-approval-match-code"));
  EXPECT_EQ(number.size(), 2u);
  ASSERT_TRUE(visit(origin() + "/link?code=" + number));
  ASSERT_TRUE(signedInBy(page));
  const std::any result = page.get();
  ASSERT_TRUE(std::any_cast<bool>(&result));
  EXPECT_TRUE(std::any_cast<bool>(result));
  EXPECT_TRUE(MyAPI::auth());
}

}  // namespace
}  // namespace quelvo::testing
