// The connection check page in a 400 x 720 window over scripted probes: saves
// connection_check_running.png, _working.png, _tunnel_not_up.png (with the fixer button) and
// _recovery.png (the device's own failure explained) in the build folder; the tunnel verdict in
// each translated language: connection_check_verdict_<lang>.png (ar and ur mirrored).
#include <gtest/gtest.h>

#include <optional>

#include "pages/connection_check_page.h"
#include "services/connection_check/check_endpoints.h"
#include "support/language_shots.h"

namespace quelvo {
namespace {

constexpr uint32_t kCheckShotCard = 0xFF16223A;

// The defaults describe a working connection: tunnel up, names resolving and a trace from NL. A
// test changes only what its picture needs. While hold is set, the tunnel probe stays pending.
struct CheckShotScript {
  std::optional<bool> tunnel = true;
  bool resolves = true;
  std::optional<std::string> api;
  std::optional<ConnectionTrace> trace = ConnectionTrace{"203.0.113.7", "NL"};
  std::optional<Completer<std::optional<bool>>> hold;
};
// Global because the probes are lambdas without captures. They read it when they are called, so a
// change made between two pages reaches the next one.
CheckShotScript gCheckShot;

// Ignores the probes' usual inputs and answers from the script, so no real network or tunnel state
// gets into a picture.
ConnectionProbes checkShotProbes(ConnectionCheckProbes) {
  ConnectionProbes p;
  p.tunnelUp = [] {
    // The hold comes before the scripted value: the tunnel answer is withheld even though tunnel
    // is already set.
    if (gCheckShot.hold) return gCheckShot.hold->future();
    return readyTask(gCheckShot.tunnel);
  };
  p.deviceLinkUp = [] { return readyTask(true); };
  p.resolves = [](std::string) { return readyTask(gCheckShot.resolves); };
  p.apiReachable = [] { return readyTask(gCheckShot.api); };
  p.trace = [] { return readyTask(gCheckShot.trace); };
  return p;
}

class ConnectionCheckScreens : public testing::LanguageScreenTest {
 protected:
  void SetUp() override {
    LanguageScreenTest::SetUp();
    // A fresh script for each test, as the tests change the global one. The probes must be
    // replaced before a page opens.
    gCheckShot = CheckShotScript();
    auto endpoints = CheckEndpoints::builtIn();
    endpoints.dnsTestHosts = {"localhost"};
    CheckEndpoints::setCurrentForTest(endpoints);
    connectionCheckPageSeams().probes.replace(checkShotProbes);
  }
  void TearDown() override {
    ConnectionCheckPageSeams::resetForTest();
    CheckEndpoints::resetForTest();
    LanguageScreenTest::TearDown();
  }
  // Arguments for a page with a VPN selected and its actions wired to do nothing. Without a last
  // result, readConnectResult is left unset.
  ConnectionCheckPageArgs args(std::optional<ConnectResult> last = std::nullopt) {
    ConnectionCheckPageArgs a;
    a.vpnSelected = true;
    a.locationChangeOffered = true;
    a.protocol = "wireguard";
    a.serviceId = "svc-1";
    a.location = "Amsterdam";
    a.openAutofix = [] {};
    a.onAdvice = [](ConnectionCheckAdvice) { return readyTask(); };
    a.openSupport = [](std::string) {};
    // Captures its own copy, because the page calls the reader after this method has returned.
    if (last) a.readConnectResult = [last] { return last; };
    return a;
  }
  // Opens the page, waits for the widget that marks the wanted state, takes the picture and goes
  // back. Without the wait the picture could show an earlier state; without going back the next
  // page would open on top of this one.
  void shot(const char* name, ConnectionCheckPageArgs a, const char* key) {
    open(kConnectionCheckRoute, MakeConnectionCheckPage(std::move(a)));
    EXPECT_TRUE(settleOn(key)) << name;
    EXPECT_GT(shoot(name, kCheckShotCard, 3), 0.01) << name;
    backToFirst();
  }
};

TEST_F(ConnectionCheckScreens, SavesTheMainStates) {
  // Must be set before the page opens, so that the check stops at the tunnel probe and the page
  // stays in its running state.
  gCheckShot.hold.emplace();
  shot("connection_check_running.png", args(), "connection-check-running");
  // Answers the probe the closed page was waiting for. This must come before the reset, which
  // destroys the completer; settle then lets the rest of that check run out.
  gCheckShot.hold->complete(std::optional<bool>(true));
  gCheckShot.hold.reset();
  settle();

  shot("connection_check_working.png", args(), "connection-check-report");

  // The tunnel is down while the API has an address that answers. This stays in force for both
  // pictures below, so only the last connect result makes them differ: a timeout leads to the
  // fixer, a denied permission to the recovery advice.
  gCheckShot.tunnel = false;
  gCheckShot.api = "https://api.example";
  shot("connection_check_tunnel_not_up.png",
       args(ConnectResult(ConnectResultReason::timeout, "handshake did not finish")),
       "connection-check-autofix");
  shot("connection_check_recovery.png",
       args(ConnectResult(ConnectResultReason::unknown, "VPN permission denied")),
       "connection-check-local-recovery");
}

TEST_F(ConnectionCheckScreens, TheVerdictReadsInEachLanguageAndMirrorsRightToLeft) {
  gCheckShot.tunnel = false;
  gCheckShot.api = "https://api.example";
  const auto last = ConnectResult(ConnectResultReason::timeout, "handshake did not finish");
  open(kConnectionCheckRoute, MakeConnectionCheckPage(args(last)));
  ASSERT_TRUE(settleOn("connection-check-verdict"));
  // Taken before any language is switched: the place of the back button and the verdict's words
  // are the measure for each language in the loop.
  const Rect back = rectOf("connection-check-back");
  const std::string verdict = driver->textUnder("connection-check-verdict");
  backToFirst();
  for (const char* code : testing::kShotLanguages) {
    SCOPED_TRACE(code);
    useLanguage(code);
    open(kConnectionCheckRoute, MakeConnectionCheckPage(args(last)));
    ASSERT_TRUE(settleOn("connection-check-verdict"));
    EXPECT_TRUE(driver->shows(Translations::translate(code, "connection_check", {}, {})));
    // A right-to-left page must mirror the back button's place. Any other must keep it exactly and
    // show a different verdict text, so a language that falls back to the first page's words fails
    // here.
    if (rightToLeftLanguage(code)) {
      expectMirrored("connection-check-back", back);
    } else {
      EXPECT_NE(driver->textUnder("connection-check-verdict"), verdict);  // its own words
      EXPECT_EQ(rectOf("connection-check-back"), back);
    }
    const std::string name = std::string("connection_check_verdict_") + code + ".png";
    EXPECT_GT(shoot(name.c_str(), kCheckShotCard, 3), 0.01);
    backToFirst();
  }
}

}  // namespace
}  // namespace quelvo
