// The connection check's verdict table, its run over scripted probes on the fake clock, the leak
// test and the support report.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "services/connection_check/check_endpoints.h"
#include "services/connection_check/connection_check.h"
#include "services/my_api/api_endpoint.h"

namespace quelvo {
namespace {

using V = ConnectionVerdict;
using A = ConnectionCheckAdvice;
using S = StepResult;

// Tests the connection check without its page, from pure rules up to whole runs. evaluate(),
// localRecoveryKey() and detectLeak() are fed facts directly, and the table cases start from a
// working or a broken baseline and change a few fields. The run tests fill ScriptedProbes, let the
// fixture's run() drive the fake scheduler to the end, and compare the steps, facts and outcome.
// The last direct address is static and passes from one run to the next, so SetUp clears it. The
// support report is compared as exact text.
ConnectionCheckFacts upAndWorking() {
  ConnectionCheckFacts f;
  f.withoutVpn = S::skipped;
  f.tunnel = S::passed;
  f.dns = S::passed;
  f.egress = S::passed;
  f.locationChangeOffered = true;
  return f;
}

// Only the tunnel and the direct connection are set. DNS and egress keep their defaults, because
// they are not measured through a tunnel that is down.
ConnectionCheckFacts downWith(S withoutVpn) {
  ConnectionCheckFacts f;
  f.withoutVpn = withoutVpn;
  f.tunnel = S::failed;
  f.locationChangeOffered = true;
  return f;
}

// The number in a case name is its row in the verdict order. Several cases satisfy two rows at
// once, so moving a row in evaluate() shows up here even if its own condition is unchanged.
TEST(ConnectionCheckEvaluate, FirstMatchingRowWins) {
  struct Case {
    const char* name;
    ConnectionCheckFacts facts;
    ConnectionCheckOutcome want;
  };
  // The reason is unknown on purpose: the message alone marks this as a device failure.
  const ConnectResult refused(ConnectResultReason::unknown, "VPN permission denied");
  const ConnectResult timedOut(ConnectResultReason::timeout, "handshake");
  std::vector<Case> cases;
  // Takes the facts by value, so each case keeps a snapshot. The blocks go on changing the same f,
  // and a later case inherits every earlier change in its block.
  auto add = [&](const char* name, ConnectionCheckFacts f, V v, A a) {
    cases.push_back({name, std::move(f), {v, a}});
  };
  {
    auto f = downWith(S::passed);
    f.connectResult = refused;
    add("1 recovery key", f, V::tunnelNotUp, A::contactSupport);
    // The recovery message is still set, but with neither internet nor a link the first row no
    // longer applies and the second one decides.
    f.withoutVpn = S::failed;
    add("1 needs internet or a link", f, V::noDeviceInternet, A::checkDeviceNetwork);
    f.deviceLinkUp = true;
    add("1 with a link", f, V::tunnelNotUp, A::contactSupport);
  }
  add("2 no link", downWith(S::failed), V::noDeviceInternet, A::checkDeviceNetwork);
  {
    auto f = downWith(S::failed);
    // The link is what separates a restricted network from a device with no network at all.
    f.deviceLinkUp = true;
    add("3 restricted, connect", f, V::networkRestricted, A::connect);
    f.reportedConnectFailed = true;
    add("3 restricted after a failed connect", f, V::networkRestricted, A::changeLocation);
  }
  {
    auto f = downWith(S::passed);
    f.vpnSelected = false;
    add("4 no selection", f, V::noVpnSelected, A::chooseVpn);
  }
  {
    auto f = downWith(S::passed);
    add("5 connect", f, V::tunnelNotUp, A::connect);
    // From here the block walks down the advice order: switch protocol, then change location once
    // Kestrix is in use, then support once no other location is offered.
    f.connectResult = timedOut;
    f.kestrixOffered = true;
    add("5 switch", f, V::tunnelNotUp, A::switchToKestrix);
    f.usingKestrix = true;
    add("5 change location", f, V::tunnelNotUp, A::changeLocation);
    f.locationChangeOffered = false;
    add("5 support", f, V::tunnelNotUp, A::contactSupport);
    // A superseded attempt does not count as failed, so the advice goes back to a plain connect
    // even with Kestrix in use.
    f.connectResult = ConnectResult(ConnectResultReason::superseded, "");
    add("5 superseded is no failure", f, V::tunnelNotUp, A::connect);
  }
  {
    auto f = upAndWorking();
    f.adapter = TunnelAdapterState::noDns;
    add("6 adapter", f, V::tunnelAdapterNotReady, A::reconnect);
  }
  {
    auto f = upAndWorking();
    // Split tunneling and a leak are both set; the split row comes first, so the advice is to fix
    // the split and not to reconnect.
    f.splitOthersDirect = true;
    f.leak = LeakStatus::detected;
    add("7 split before leak", f, V::splitSendsOthersDirect, A::fixSplitTunneling);
  }
  {
    auto f = upAndWorking();
    f.leak = LeakStatus::detected;
    add("8 leak", f, V::trafficBypassesVpn, A::reconnect);
  }
  {
    auto f = upAndWorking();
    f.egress = S::failed;
    // With both steps failed, egress decides. Testing DNS first would give dnsBlocked.
    f.dns = S::failed;
    add("9 egress before dns", f, V::noEgress, A::changeLocation);
  }
  {
    auto f = upAndWorking();
    f.dns = S::failed;
    // When only the own hosts resolve, the advice is to reconnect. With the flag cleared, the same
    // failed DNS step follows the route advice, here a switch to Kestrix.
    f.dnsOwnOnly = true;
    add("10 own only", f, V::dnsBlocked, A::reconnect);
    f.dnsOwnOnly = false;
    f.kestrixOffered = true;
    add("11 route advice", f, V::dnsBlocked, A::switchToKestrix);
  }
  add("12 working", upAndWorking(), V::working, A::none);
  {
    auto f = upAndWorking();
    // A skipped step is neither a pass nor a failure, so no earlier row matches and the last one
    // applies.
    f.dns = S::skipped;
    add("13 otherwise", f, V::inconclusive, A::contactSupport);
  }
  for (const auto& c : cases) {
    EXPECT_EQ(evaluate(c.facts), c.want)
        << c.name << ": " << evaluate(c.facts).toString() << " for " << c.want.toString();
  }
}

TEST(ConnectionCheckRecovery, KeysOfDeviceFailures) {
  // An invalid config is decided by its reason, the others by their message. Outer spaces are
  // ignored and text after a colon is allowed, but the code must end there: ROUTES_NOT_APPLIEDX
  // gives no key.
  struct Case {
    ConnectResultReason reason;
    const char* message;
    std::optional<std::string> key;
  } cases[] = {
      {ConnectResultReason::unknown, "free_error:limit", std::nullopt},
      {ConnectResultReason::invalidConfig, "bad", "autofix_body_device_generic"},
      {ConnectResultReason::unknown, "VPN_CONFIG_SAVE_FAILED: disk", "autofix_body_device_generic"},
      {ConnectResultReason::unknown, "  VPN permission denied ", "autofix_body_device_permission"},
      {ConnectResultReason::unknown, "ROUTES_NOT_APPLIED", "connection_check_advice_reconnect"},
      {ConnectResultReason::unknown, "ROUTES_NOT_APPLIEDX", std::nullopt},
      {ConnectResultReason::timeout, "handshake", std::nullopt},
  };
  for (const auto& c : cases) {
    auto f = downWith(S::passed);
    f.connectResult = ConnectResult(c.reason, c.message);
    EXPECT_EQ(f.localRecoveryKey(), c.key) << c.message;
  }
  // The same refusal that gives a key with the tunnel down gives none here.
  auto up = upAndWorking();
  up.connectResult = ConnectResult(ConnectResultReason::unknown, "VPN permission denied");
  EXPECT_EQ(up.localRecoveryKey(), std::nullopt) << "only while the tunnel failed";
}

TEST(ConnectionCheckLeak, Rules) {
  // Uncaptured routes are a leak by themselves and are named as the reason even though the two
  // addresses are also equal.
  EXPECT_EQ(detectLeak("1.1.1.1", "1.1.1.1", {}, false),
            (LeakCheck{LeakStatus::detected, LeakReason::routes}));
  // A blank address cannot be compared, so captured routes alone yield just the default result.
  EXPECT_EQ(detectLeak("1.1.1.1", "  ", {}, true), LeakCheck{});
  // An address listed as an expected exit is no leak even when it equals the other one. The list
  // entry is trimmed before the comparison.
  EXPECT_EQ(detectLeak("1.1.1.1", "1.1.1.1", {" 1.1.1.1 "}, std::nullopt),
            (LeakCheck{LeakStatus::none, std::nullopt}));
  // Both addresses are trimmed, so they count as equal, and the expected list holds a different
  // one.
  EXPECT_EQ(detectLeak(" 1.1.1.1", "1.1.1.1 ", {"9.9.9.9"}, true),
            (LeakCheck{LeakStatus::detected, LeakReason::exitIsDirectIp}));
  EXPECT_EQ(detectLeak("", "1.1.1.1", {}, std::nullopt), LeakCheck{});
}

// Probes that answer from the fields; each counts its calls.
struct ScriptedProbes {
  // One answer for each tunnel read, with the last one repeated. It must not be empty, since the
  // index below is taken from size() - 1.
  std::vector<std::optional<bool>> tunnel{true};
  std::set<std::string> resolving;
  std::optional<std::string> api;
  std::optional<ConnectionTrace> trace;
  bool link = false;
  // The outer optional says whether the routes probe exists at all; the inner one is its answer,
  // where no value means it could not tell.
  std::optional<std::optional<bool>> routes;
  size_t tunnelReads = 0;

  // The lambdas hold this object by pointer and read its fields when called. It must outlive the
  // run, and a field changed between two runs takes effect in the second.
  ConnectionProbes probes() {
    ConnectionProbes p;
    p.tunnelUp = [this]() {
      // For {true, false} the reads 0, 1, 2 use the entries 0, 1, 1. The counter is not reset
      // between runs, so a second run with the same script starts where the first one stopped.
      const auto i = std::min(tunnelReads++, tunnel.size() - 1);
      return readyTask(tunnel[i]);
    };
    p.deviceLinkUp = [this] { return readyTask(link); };
    p.resolves = [this](std::string host) { return readyTask(resolving.contains(host)); };
    p.apiReachable = [this] { return readyTask(api); };
    p.trace = [this] { return readyTask(trace); };
    if (routes) {
      p.routesCaptured = [this] { return readyTask(*routes); };
    }
    return p;
  }
};

class ConnectionCheckRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ApiEndpoint::resetForTest();
    endpoints = CheckEndpoints::builtIn();
    // Replaces the built-in public names with two test names, so a test can let the own host
    // resolve while the public ones fail.
    endpoints.dnsTestHosts = {"public-one.test", "public-two.test"};
    CheckEndpoints::setCurrentForTest(endpoints);
    // A direct address kept from an earlier test could turn a working run into a leak.
    ConnectionCheck::_lastDirectIp().clear();
  }
  void TearDown() override { CheckEndpoints::resetForTest(); }

  ConnectionCheckRunResult run(ScriptedProbes& s, ConnectionCheckRunArgs args = {}) {
    // Replaces any onStep in the caller's arguments. Steps are appended across runs, so a test
    // that compares them after a second run has to clear the list first.
    args.onStep = [this](ConnectionCheckStep step, StepResult r) {
      steps.push_back(std::string(nameOf(step)) + "=" + nameOf(r));
    };
    auto running = ConnectionCheck::run(s.probes(), "wireguard", "svc-1", std::move(args));
    // The task moves on only while the fake scheduler runs, and its result may be read only once
    // it is done.
    clock.runUntilIdle();
    EXPECT_TRUE(running.done());
    return running.get();
  }
  std::string ownHost() { return ConnectionCheck::dnsHosts().front(); }

  ScopedFakeScheduler clock;
  CheckEndpoints endpoints;
  std::vector<std::string> steps;
};

// No answer about the tunnel differs from a tunnel that is down: nothing is measured and every
// step is reported as skipped.
TEST_F(ConnectionCheckRunTest, AnUnknownTunnelSkipsEveryStep) {
  ScriptedProbes s;
  s.tunnel = {std::nullopt};
  auto r = run(s);
  EXPECT_EQ(steps, (std::vector<std::string>{"withoutVpn=skipped", "tunnel=skipped", "dns=skipped",
                                             "egress=skipped"}));
  EXPECT_EQ(r.outcome, (ConnectionCheckOutcome{V::inconclusive, A::contactSupport}));
  steps.clear();
  // A missing selection is recognised even when the tunnel state is unknown.
  r = run(s, {.vpnSelected = false});
  EXPECT_EQ(r.outcome, (ConnectionCheckOutcome{V::noVpnSelected, A::chooseVpn}));
}

TEST_F(ConnectionCheckRunTest, ADownTunnelMeasuresTheDeviceAlone) {
  ScriptedProbes s;
  s.tunnel = {false};
  auto r = run(s);
  EXPECT_EQ(r.outcome, (ConnectionCheckOutcome{V::noDeviceInternet, A::checkDeviceNetwork}));
  // DNS and egress are not announced as steps, yet the facts and the report still list them as
  // skipped.
  EXPECT_EQ(steps, (std::vector<std::string>{"withoutVpn=failed", "tunnel=failed"}));
  EXPECT_EQ(r.facts.dns, S::skipped);
  EXPECT_NE(buildSupportReport(r, "1.0", "linux", "wifi").find("\ndns: SKIP\negress: SKIP\n"),
            std::string::npos);
  // Only the link changes, which turns the verdict from no internet into a restricted network. The
  // steps now hold both runs and are not compared again.
  s.link = true;
  r = run(s);
  EXPECT_EQ(r.outcome, (ConnectionCheckOutcome{V::networkRestricted, A::connect}));
}

TEST_F(ConnectionCheckRunTest, APermissionRefusalIsADeviceMatter) {
  ScriptedProbes s;
  s.tunnel = {false};
  s.api = "https://api.example";
  const ConnectResult refused(ConnectResultReason::unknown, "VPN permission denied");
  // The opener's flag says nothing failed, but the connect result does. The result alone must lead
  // to the recovery key, and the flag must stay as it was given.
  auto r = run(s, {.connectFailed = false, .readConnectResult = [refused] {
                     return std::optional<ConnectResult>(refused);
                   }});
  EXPECT_EQ(r.outcome, (ConnectionCheckOutcome{V::tunnelNotUp, A::contactSupport}));
  EXPECT_EQ(r.facts.localRecoveryKey(), "autofix_body_device_permission");
  EXPECT_FALSE(r.facts.reportedConnectFailed);
  EXPECT_EQ(r.api, "https://api.example");
}

TEST_F(ConnectionCheckRunTest, OwnHostsAloneMeanBlockedDns) {
  ScriptedProbes s;
  s.resolving = {ownHost()};
  // A working trace lets egress pass; otherwise the egress row would win before DNS is considered.
  s.trace = ConnectionTrace{"198.51.100.4", "NL"};
  auto r = run(s);
  EXPECT_EQ(r.dnsScope, DnsScope::ownOnly);
  EXPECT_EQ(r.facts.dns, S::failed);
  EXPECT_EQ(r.outcome, (ConnectionCheckOutcome{V::dnsBlocked, A::reconnect}));
  // With no host resolving, the scope becomes none and the advice moves from reconnect to
  // changeLocation.
  s.resolving = {};
  r = run(s);
  EXPECT_EQ(r.dnsScope, DnsScope::none);
  EXPECT_EQ(r.outcome, (ConnectionCheckOutcome{V::dnsBlocked, A::changeLocation}));
}

TEST_F(ConnectionCheckRunTest, ATunnelThatFallsDuringTheCheckFails) {
  ScriptedProbes s;
  // The first read lets the check proceed and the second, after egress, finds the tunnel down. The
  // tunnel step is therefore reported twice, and the later answer decides the verdict although DNS
  // and egress passed.
  s.tunnel = {true, false};
  s.resolving = {ownHost(), "public-one.test"};
  s.trace = ConnectionTrace{"198.51.100.4", "NL"};
  auto r = run(s);
  EXPECT_EQ(steps, (std::vector<std::string>{"withoutVpn=skipped", "tunnel=passed", "dns=passed",
                                             "egress=passed", "tunnel=failed"}));
  EXPECT_EQ(r.outcome.verdict, V::tunnelNotUp);
}

TEST_F(ConnectionCheckRunTest, TheDirectAddressSeenAgainThroughTheTunnelIsALeak) {
  // This first run is there for its side effect: with the tunnel down, the traced address is
  // stored as the device's direct one.
  ScriptedProbes down;
  down.tunnel = {false};
  down.trace = ConnectionTrace{"203.0.113.7", "DE"};
  (void)run(down);
  ASSERT_EQ(ConnectionCheck::_lastDirectIp(), "203.0.113.7");

  ScriptedProbes up;
  up.resolving = {ownHost(), "public-one.test"};
  up.trace = ConnectionTrace{"203.0.113.7", ""};
  // Fills the outer optional, so the probe is installed and answers true. The routes are thus
  // fine, and the equal addresses must be the reason for the leak.
  up.routes = std::optional<bool>(true);
  auto r = run(up);
  EXPECT_EQ(r.outcome, (ConnectionCheckOutcome{V::trafficBypassesVpn, A::reconnect}));
  const std::string report = buildSupportReport(r, "1.0", "linux", "wifi");
  EXPECT_NE(report.find("\nexit: 203.0.113.7\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nleak: yes\nleak_reason: exitIsDirectIp\n"), std::string::npos);
  // The expected ending is 15 characters long with its line break, so this also shows that the
  // routes line is last and nothing follows it.
  EXPECT_EQ(report.substr(report.size() - 15), "\nroutes: tunnel");
  EXPECT_EQ(r.toEvent().leak, CheckLeak::detected);

  // Same addresses and same stored direct address, but the exit is now expected, so the leak turns
  // into a plain no.
  r = run(up, {.expectedExitIps = {"203.0.113.7"}});
  EXPECT_EQ(r.outcome.verdict, V::working);
  EXPECT_NE(buildSupportReport(r, "1.0", "linux", "wifi").find("\nleak: no\n"), std::string::npos);
}

TEST(ConnectionCheckReport, GoldenLines) {
  ConnectionCheckRunResult r;
  r.facts = upAndWorking();
  r.facts.egress = S::failed;
  r.facts.relayEnabled = true;
  r.facts.splitOthersDirect = true;
  // Three problems are set at once: failed egress, split traffic and the adapter. The adapter row
  // comes first, so it gives the verdict and the failed step, while the egress line still reads
  // FAIL.
  r.facts.adapter = TunnelAdapterState::noDns;
  r.outcome = evaluate(r.facts);
  r.dnsScope = DnsScope::full;
  // The final 123 milliseconds must survive as .123 in the printed time.
  r.at = WallTime(std::chrono::milliseconds(1767225600123));
  r.tookMs = 4200;
  r.protocol = "wireguard";
  r.serviceId = "svc-1";
  r.location = "Amsterdam";
  r.api = "https://api.example";
  // Extra lines are added unchanged at the end, and the report has no closing line break.
  r.extra = {"routes: bypass"};
  EXPECT_EQ(buildSupportReport(r, "2.3.1", "linux", "ethernet"),
            "QuelvoVPN connection check\n"
            "verdict: tunnelAdapterNotReady\n"
            "advice: reconnect\n"
            "at: 2026-01-01T00:00:00.123Z\n"
            "took_ms: 4200\n"
            "without_vpn: SKIP\n"
            "tunnel: OK\n"
            "dns: OK\n"
            "egress: FAIL\n"
            "protocol: wireguard\n"
            "service: svc-1\n"
            "location: Amsterdam\n"
            "relay: on\n"
            "dns_scope: full\n"
            "adapter: noDns\n"
            "failed_step: adapter_dns\n"
            "split: others=direct\n"
            "api: https://api.example\n"
            "platform: linux\n"
            "version: 2.3.1\n"
            "install: linux\n"
            "network: ethernet\n"
            "routes: bypass");
  // The full text above has no exit line because the address was unset. Once it is known, the line
  // appears with the country in brackets, even with the version, platform and network texts empty.
  r.exitIp = "203.0.113.7";
  r.exitCountry = "DE";
  EXPECT_NE(buildSupportReport(r, "", "", "").find("\nexit: 203.0.113.7 (DE)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace quelvo
