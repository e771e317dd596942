// The connection check page on the headless tester over scripted probes: what each verdict shows,
// copying and repeating, and leaving mid-run.
#include "pages/connection_check_page.h"

#include <gtest/gtest.h>

#include <set>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "services/connection_check/check_endpoints.h"
#include "services/my_api/api_endpoint.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

// Shows the connection check page in a headless widget tester, with probe answers taken from a
// global script. A test fills gCheckPage, calls open() to push the page and let the check run,
// then looks at the page's state, widget keys and texts. The probes read the script when they are
// called, so it must be filled before the page opens. Pushes and pops go through root, a context
// caught from the base route while it is built.
struct CheckPageScript {
  std::optional<bool> tunnel = true;
  std::set<std::string> resolving;
  std::optional<std::string> api;
  std::optional<ConnectionTrace> trace;
  std::optional<Completer<std::optional<bool>>> hold;  // the first tunnel read waits for it
};
// The probe lambdas capture nothing and read this global instead, so the fixture resets it for
// each test.
CheckPageScript gCheckPage;

// Ignores the real probes it is handed and answers from the script. A host missing from resolving
// fails to resolve, so with the default empty set no name does.
ConnectionProbes checkPageScripted(ConnectionCheckProbes) {
  ConnectionProbes p;
  p.tunnelUp = [] {
    // While hold is set the scripted tunnel value is not used, and the run stays pending until the
    // test completes the future.
    if (gCheckPage.hold) return gCheckPage.hold->future();
    return readyTask(gCheckPage.tunnel);
  };
  p.deviceLinkUp = [] { return readyTask(true); };
  p.resolves = [](std::string host) { return readyTask(gCheckPage.resolving.contains(host)); };
  p.apiReachable = [] { return readyTask(gCheckPage.api); };
  p.trace = [] { return readyTask(gCheckPage.trace); };
  return p;
}

class ConnectionCheckPageTest : public ::testing::Test {
 protected:
  ConnectionCheckPageTest() : tester(&clock) {
    gCheckPage = CheckPageScript();
    ApiEndpoint::resetForTest();
    endpoints = CheckEndpoints::builtIn();
    // With one public name, a test needs just that name and the check's own host to make DNS pass.
    endpoints.dnsTestHosts = {"public-one.test"};
    CheckEndpoints::setCurrentForTest(endpoints);
    // This address is static and outlives a test. If it equalled the exit address of a later test,
    // that check would report a leak.
    ConnectionCheck::_lastDirectIp().clear();
    connectionCheckPageSeams().probes.replace(checkPageScripted);
    // The base route is an empty box whose Builder supplies a context below the Navigator, which
    // is what the pushes need.
    tester.pumpWidget(Navigator({.routes = {{"/",
                                             [this](BuildContext&, const RouteSettings&) {
                                               return Builder([this](BuildContext& c) {
                                                 root = &c;
                                                 return SizedBox(0, 0);
                                               });
                                             }}},
                                 .root = true}));
    // The Builder runs during this build; until then root is null and open() would dereference it.
    tester.pump();
  }
  // The tree is replaced first so the page unmounts, then leftover tasks run out while the
  // scripted probes are still installed. Resetting the seams earlier would change them under a run
  // in progress.
  ~ConnectionCheckPageTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    ConnectionCheckPageSeams::resetForTest();
    CheckEndpoints::resetForTest();
  }
  // Describes a selected VPN with no word of a failed connect and no advice callback; tests add
  // those. The callbacks write to the fixture, so the arguments must not outlive it.
  ConnectionCheckPageArgs args() {
    ConnectionCheckPageArgs a;
    a.vpnSelected = true;
    a.locationChangeOffered = true;
    a.protocol = "wireguard";
    a.serviceId = "svc-1";
    a.openAutofix = [this] { ++autofixOpened; };
    a.openSupport = [this](std::string report) { supported = report; };
    return a;
  }
  void open(ConnectionCheckPageArgs a) {
    (void)MyNavigator::pushToRightRaw(*root, kConnectionCheckRoute,
                                      MakeConnectionCheckPage(std::move(a)));
    settle();
  }
  // Finished tasks change what is drawn, and frames can start new tasks or move a transition on,
  // so the two alternate for four rounds.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      clock.runUntilIdle();
      tester.pump(Duration(400));
    }
  }
  bool shows(const std::string& key) { return tester.exists(byKey(Key(key))); }
  // Works only while the page is mounted, so read it before a pop.
  ConnectionCheckPageState& state() {
    return tester.stateOf<ConnectionCheckPageState>(byType<ConnectionCheckPage>());
  }
  void downAfterAFailedConnect(const char* message) {
    gCheckPage.tunnel = false;
    // A reachable API makes the device's own connection pass. Without it the verdict would blame
    // the device network and not the tunnel.
    gCheckPage.api = "https://api.example";
    ConnectResult failed(ConnectResultReason::unknown, message);
    auto a = args();
    a.readConnectResult = [failed] { return std::optional<ConnectResult>(failed); };
    open(std::move(a));
  }

  // Declared before the tester, which takes its address; members are destroyed in reverse, so the
  // clock also outlives the tester.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  WidgetTester tester;
  CheckEndpoints endpoints;
  BuildContext* root = nullptr;
  int autofixOpened = 0;
  std::optional<std::string> supported;
};

// This message matches no device failure, so the fixer is offered. DNS and egress were not run:
// the report says SKIP, but the page does not show the not-checked text.
TEST_F(ConnectionCheckPageTest, AFailedConnectOffersTheFixerAndLeavesTheUncheckedRowsBlank) {
  downAfterAFailedConnect("handshake did not finish");
  ASSERT_TRUE(state().result);
  EXPECT_EQ(state().result->outcome.verdict, ConnectionVerdict::tunnelNotUp);
  EXPECT_TRUE(shows("connection-check-autofix"));
  EXPECT_FALSE(shows("connection-check-local-recovery"));
  EXPECT_FALSE(tester.exists(byText(tr("connection_check_not_checked"))));
  EXPECT_NE(state().report.find("\ndns: SKIP\negress: SKIP\n"), std::string::npos);
  tester.tap(byKey(Key("connection-check-autofix")));
  settle();
  EXPECT_EQ(autofixOpened, 1);
  EXPECT_FALSE(tester.exists(byType<ConnectionCheckPage>()));
}

// No connect result is supplied, only the opener's flag. It changes the advice from connect to
// changeLocation and brings in the fixer, while the verdict stays the same.
TEST_F(ConnectionCheckPageTest, TheOpenersWordOnAFailedConnectReachesTheVerdict) {
  const struct {
    bool connectFailed;
    ConnectionCheckAdvice advice;
    bool fixer;
  } cases[] = {{false, ConnectionCheckAdvice::connect, false},
               {true, ConnectionCheckAdvice::changeLocation, true}};
  gCheckPage.tunnel = false;
  gCheckPage.api = "https://api.example";
  for (const auto& c : cases) {
    auto a = args();
    a.connectFailed = c.connectFailed;
    open(std::move(a));
    ASSERT_TRUE(state().result);
    EXPECT_EQ(state().result->outcome.verdict, ConnectionVerdict::tunnelNotUp);
    EXPECT_EQ(state().result->outcome.advice, c.advice) << c.connectFailed;
    EXPECT_EQ(shows("connection-check-autofix"), c.fixer) << c.connectFailed;
    // Removes the page so that the next round's state() finds a single one.
    MyNavigator::pop(*root);
    settle();
  }
}

// Same tunnel verdict as the handshake failure, but the message names a device matter, so the
// recovery text replaces the fixer.
TEST_F(ConnectionCheckPageTest, APermissionRefusalExplainsItselfWithoutTheFixer) {
  downAfterAFailedConnect("VPN permission denied");
  EXPECT_TRUE(shows("connection-check-local-recovery"));
  EXPECT_TRUE(tester.exists(byText(tr("autofix_body_device_permission"))));
  EXPECT_FALSE(shows("connection-check-autofix"));
}

TEST_F(ConnectionCheckPageTest, AWorkingConnectionOffersSupportCopyAndRepeat) {
  gCheckPage.resolving = {ConnectionCheck::dnsHosts().front(), "public-one.test"};
  // The country is empty, so the expected text is the address alone.
  gCheckPage.trace = ConnectionTrace{"203.0.113.7", ""};
  open(args());
  ASSERT_TRUE(state().result);
  EXPECT_EQ(state().result->outcome.verdict, ConnectionVerdict::working);
  EXPECT_FALSE(shows("connection-check-advice"));
  EXPECT_FALSE(shows("connection-check-autofix"));
  EXPECT_TRUE(tester.exists(byText(tr("connection_check_exit_ip", {{"ip", "203.0.113.7"}}))));
  EXPECT_TRUE(shows("connection-check-support"));
  EXPECT_TRUE(shows("connection-check-repeat"));

  tester.tap(byKey(Key("connection-check-copy")));
  tester.pump();
  EXPECT_EQ(platform.clipboard->text, state().report);
  EXPECT_TRUE(tester.exists(byText(tr("connection_check_copied"))));
  tester.tap(byKey(Key("connection-check-repeat")));
  settle();
  // Repeating the check puts the copy label back in place of the copied one.
  EXPECT_TRUE(tester.exists(byText(tr("connection_check_copy"))));

  // Taken before the tap, so the comparison does not depend on the page staying mounted.
  const std::string report = state().report;
  tester.tap(byKey(Key("connection-check-support")));
  settle();
  EXPECT_EQ(supported, report);
}

TEST_F(ConnectionCheckPageTest, WithoutAnAdviceCallbackTheAdviceIsTextAlone) {
  // Only the own host resolves, which counts as blocked DNS and leads to the reconnect advice.
  gCheckPage.resolving = {ConnectionCheck::dnsHosts().front()};
  gCheckPage.trace = ConnectionTrace{"203.0.113.7", "DE"};
  bool advised = false;
  auto a = args();
  // Passes a copy, so the same arguments can be opened again below with just the callback added.
  open(a);
  ASSERT_TRUE(state().result);
  EXPECT_EQ(state().result->outcome.advice, ConnectionCheckAdvice::reconnect);
  EXPECT_TRUE(tester.exists(byText(tr("connection_check_advice_reconnect"))));
  EXPECT_FALSE(shows("connection-check-advice-reconnect"));
  MyNavigator::pop(*root);
  settle();

  a.onAdvice = [&advised](ConnectionCheckAdvice) -> Task<void> {
    advised = true;
    return readyTask();
  };
  open(a);
  ASSERT_TRUE(shows("connection-check-advice-reconnect"));
  tester.tap(byKey(Key("connection-check-advice-reconnect")));
  settle();
  EXPECT_TRUE(advised);
}

TEST_F(ConnectionCheckPageTest, LeavingMidRunLetsTheRunFinishUnseen) {
  // Leaves the run waiting at its tunnel read, so the page can be closed with the check
  // unfinished.
  gCheckPage.hold.emplace();
  open(args());
  EXPECT_TRUE(shows("connection-check-running"));
  MyNavigator::pop(*root);
  settle();
  ASSERT_FALSE(tester.exists(byType<ConnectionCheckPage>()));
  // The run resumes after its page is gone; it must end without touching the unmounted page or
  // calling support.
  gCheckPage.hold->complete(std::optional<bool>(false));
  settle();
  EXPECT_FALSE(supported);
}

}  // namespace
}  // namespace quelvo
