/*
 * Runs the connection check over a set of probes and turns the answers into a verdict with an
 * advice, a support report and an event. run() first asks whether the tunnel is up, and that
 * answer decides which other probes are asked; it then fills the facts, which evaluate() judges by
 * the first rule that matches. Every probe has a time limit, and one that fails counts as having
 * no answer. A run with the tunnel down remembers the direct address for the whole process, and a
 * later run through the tunnel compares its exit address with it.
 */
#include "services/connection_check/connection_check.h"

#include <chrono>
#include <memory>
#include <set>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "models/wire_name_table.h"
#include "services/connection_check/check_endpoints.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/protocols/kestrix_failure_texts.h"
#include "services/startup/client_identity.h"

namespace quelvo {

namespace {

constexpr Logger kConnectionCheckLog("ConnectionCheck");

// The colon keeps longer codes apart: "ROUTES_NOT_APPLIED: detail" matches "ROUTES_NOT_APPLIED",
// but "ROUTES_NOT_APPLIED_YET" does not.
bool checkIsOrStartsWith(std::string_view s, std::string_view code) {
  return s == code || s.starts_with(std::string(code) + ":");
}

void checkNoteProbeFailure(std::string_view what) {
  kConnectionCheckLog.debug("probe failed: {}", what);
}

// A probe's value, or nothing on an error or after the probe limit.
template <class T>
Task<std::optional<T>> checkSafeProbe(std::function<Task<T>()> probe) {
  // A probe the caller did not supply reads the same as one that gave no answer, but leaves no log
  // line.
  if (!probe) co_return std::nullopt;
  try {
    Task<T> running = probe();
    auto bounded = withTimeout(std::move(running), kConnectionProbeLimit);
    auto answer = co_await bounded;
    if (!answer) checkNoteProbeFailure("timed out");
    co_return answer;
  } catch (const std::exception& e) {
    checkNoteProbeFailure(e.what());
  } catch (...) {
    // A cancelled check has to stop here; swallowed, the cancellation would look like a missing
    // answer and the run would go on to the next probe.
    rethrowIfCancelled();
    checkNoteProbeFailure("unknown error");
  }
  co_return std::nullopt;
}

// A probe that answers "no answer" itself: its nothing and the check's are one.
template <class T>
Task<std::optional<T>> checkSafeOptional(std::function<Task<std::optional<T>>()> probe) {
  auto asking = checkSafeProbe<std::optional<T>>(std::move(probe));
  auto answer = co_await asking;
  // The outer optional is empty after an error or timeout, the inner one when the probe itself had
  // nothing to say; callers see no difference.
  co_return answer ? *answer : std::nullopt;
}

// Folds "no answer" into false, so use it only where an unread value may count as "no". Where the
// two must differ, checkSafeOptional keeps them apart.
Task<bool> checkSafeBool(std::function<Task<bool>()> probe) {
  auto asking = checkSafeProbe<bool>(std::move(probe));
  auto answer = co_await asking;
  co_return answer.value_or(false);
}

// Every host at once; nothing for an empty list, else whether any resolved.
Task<std::optional<bool>> checkAnyResolves(std::function<Task<bool>(std::string)> resolves,
                                           std::vector<std::string> hosts) {
  // Nothing to ask is not a failure: run() turns this into a skipped step, whereas false becomes a
  // failed one.
  if (hosts.empty() || !resolves) co_return std::nullopt;
  std::vector<Task<bool>> all;
  for (const auto& host : hosts) {
    std::function<Task<bool>()> one = [resolves, host] { return resolves(host); };
    // Each host is guarded on its own, so one that throws or times out counts as unresolved
    // without spoiling the others' answers.
    all.push_back(checkSafeBool(one));
  }
  auto waiting = whenAll(std::move(all));
  auto answers = co_await waiting;
  for (bool a : answers) {
    if (a) co_return true;
  }
  co_return false;
}

StepResult checkFromBool(std::optional<bool> value) {
  if (!value) return StepResult::skipped;
  return *value ? StepResult::passed : StepResult::failed;
}

// Chooses what to try when the route itself seems to be the trouble: another protocol first, then
// another location, and support once neither is on offer. With Kestrix already in use, its offer
// is passed over.
ConnectionCheckAdvice checkRouteAdvice(const ConnectionCheckFacts& f) {
  if (f.kestrixOffered && !f.usingKestrix) return ConnectionCheckAdvice::switchToKestrix;
  if (f.locationChangeOffered) return ConnectionCheckAdvice::changeLocation;
  return ConnectionCheckAdvice::contactSupport;
}

// Without a failed attempt behind it, a missing tunnel may just mean that nobody connected, so the
// advice is to connect. Only after a failure is a change of route suggested.
ConnectionCheckAdvice checkConnectAdvice(const ConnectionCheckFacts& f) {
  if (!f.connectFailed()) return ConnectionCheckAdvice::connect;
  return checkRouteAdvice(f);
}

CheckStep checkAsCheckStep(StepResult r) {
  switch (r) {
    case StepResult::passed:
      return CheckStep::passed;
    case StepResult::failed:
      return CheckStep::failed;
    case StepResult::skipped:
      break;
  }
  return CheckStep::skipped;
}

CheckLeak checkAsCheckLeak(LeakStatus s) {
  switch (s) {
    case LeakStatus::detected:
      return CheckLeak::detected;
    case LeakStatus::none:
      return CheckLeak::none;
    case LeakStatus::unknown:
      break;
  }
  return CheckLeak::unknown;
}

constexpr MemberNames<4> kStepNames{"withoutVpn", "tunnel", "dns", "egress"};
constexpr MemberNames<3> kStepResultNames{"passed", "failed", "skipped"};
// These spellings go out in both the support report and the event, so renaming one changes what is
// reported.
constexpr MemberNames<11> kVerdictNames{"working",
                                        "noDeviceInternet",
                                        "networkRestricted",
                                        "tunnelNotUp",
                                        "dnsBlocked",
                                        "noEgress",
                                        "trafficBypassesVpn",
                                        "splitSendsOthersDirect",
                                        "inconclusive",
                                        "tunnelAdapterNotReady",
                                        "noVpnSelected"};
constexpr MemberNames<9> kAdviceNames{
    "none",           "checkDeviceNetwork", "connect",   "switchToKestrix",
    "changeLocation", "contactSupport",     "reconnect", "fixSplitTunneling",
    "chooseVpn"};
constexpr MemberNames<5> kDnsScopeNames{"unknown", "none", "ownOnly", "publicOnly", "full"};
constexpr MemberNames<3> kLeakStatusNames{"unknown", "none", "detected"};
constexpr MemberNames<3> kTunnelAdapterStateNames{"unknown", "noAddress", "noDns"};

}  // namespace

const char* nameOf(ConnectionCheckStep step) { return memberCName(kStepNames, step, "egress"); }

const char* nameOf(StepResult result) { return memberCName(kStepResultNames, result, "skipped"); }

const char* reportMark(StepResult result) {
  switch (result) {
    case StepResult::passed:
      return "OK";
    case StepResult::failed:
      return "FAIL";
    case StepResult::skipped:
      break;
  }
  return "SKIP";
}

const char* nameOf(ConnectionVerdict verdict) {
  return memberCName(kVerdictNames, verdict, "noVpnSelected");
}

const char* nameOf(ConnectionCheckAdvice advice) {
  return memberCName(kAdviceNames, advice, "chooseVpn");
}

const char* nameOf(DnsScope scope) { return memberCName(kDnsScopeNames, scope, "full"); }

const char* nameOf(LeakStatus status) { return memberCName(kLeakStatusNames, status, "detected"); }

const char* nameOf(LeakReason reason) {
  return reason == LeakReason::routes ? "routes" : "exitIsDirectIp";
}

const char* nameOf(TunnelAdapterState state) {
  return memberCName(kTunnelAdapterStateNames, state, "noDns");
}

std::string LeakCheck::toString() const {
  return std::string("LeakCheck(") + nameOf(status) + ", " + (reason ? nameOf(*reason) : "null") +
         ")";
}

std::string ConnectionCheckOutcome::toString() const {
  return std::string("ConnectionCheckOutcome(") + nameOf(verdict) + ", " + nameOf(advice) + ")";
}

// A connect result, when there is one, outweighs the caller's plain flag. An attempt superseded by
// another does not count as failed.
bool ConnectionCheckFacts::connectFailed() const {
  if (connectResult) {
    const auto r = connectResult->reason();
    return r != ConnectResultReason::success && r != ConnectResultReason::superseded;
  }
  return reportedConnectFailed;
}

// Finds the text key for a connect failure whose cause lies on this device, or nothing. It needs
// both a failed tunnel step and a failed connect. evaluate() uses only whether a key exists, to
// put such a failure ahead of most network verdicts. The tests run from the most decisive to the
// most general, so their order matters.
std::optional<std::string> ConnectionCheckFacts::localRecoveryKey() const {
  if (tunnel != StepResult::failed || !connectFailed()) return std::nullopt;
  const std::string message =
      connectResult ? trimAscii(connectResult->message().value_or(""), kLineBlanks) : std::string();
  // Trouble with free access is not a fault of the device. This comes before the reason is looked
  // at, so such a message gives no key even with invalidConfig.
  if (message.starts_with("free_error:") || message == "FREE access could not be renewed") {
    return std::nullopt;
  }
  // Here the reason alone decides, whatever the message says.
  if (connectResult && connectResult->reason() == ConnectResultReason::invalidConfig) {
    return "autofix_body_device_generic";
  }
  if (checkIsOrStartsWith(message, "VPN_CONFIG_SAVE_FAILED")) return "autofix_body_device_generic";
  if (message == "VPN permission denied") return "autofix_body_device_permission";
  if (KestrixCachedStart::windowsAdapterBusy(message)) return "windows_adapter_busy";
  if (auto key = KestrixCachedStart::windowsProfileRejectedKey(message)) return key;
  if (checkIsOrStartsWith(message, "ROUTES_NOT_APPLIED"))
    return "connection_check_advice_reconnect";
  // Messages not recognised above are reduced to a code by the connect neighbours. Only an exact
  // match in the table gives a key; any other code counts as not local.
  const auto code = myVpnConnectNeighbours().oskelLocalFailureCode(message);
  if (!code) return std::nullopt;
  static const std::pair<const char*, const char*> kRecoveryKeys[] = {
      {"SYSTEM_EXTENSION_APP_LOCATION", "macos_move_to_applications"},
      {"SYSTEM_EXTENSION_APPROVAL_REQUIRED", "macos_system_extension_approval_required"},
      {"SYSTEM_EXTENSION_ERROR", "macos_system_extension_failed"},
      {"VPN_PERMISSION_DENIED", "autofix_body_device_permission"},
      {"KESTRIX_NATIVE_UNAVAILABLE", "kestrix_native_unavailable"},
      {"KESTRIX_DEVICE_KEY_UNAVAILABLE", "autofix_body_device_key"},
      {"KESTRIX_START_DECLINED", "kestrix_start_declined"}};
  for (const auto& [c, key] : kRecoveryKeys) {
    if (*code == c) return std::string(key);
  }
  return std::nullopt;
}

StepResult ConnectionCheckFacts::operator[](ConnectionCheckStep step) const {
  switch (step) {
    case ConnectionCheckStep::withoutVpn:
      return withoutVpn;
    case ConnectionCheckStep::tunnel:
      return tunnel;
    case ConnectionCheckStep::dns:
      return dns;
    case ConnectionCheckStep::egress:
      break;
  }
  return egress;
}

// Judges the facts by the first rule that holds, so moving a rule changes verdicts. The order goes
// from local start failures and the network without the VPN, through the tunnel and its adapter,
// to what passes through it. "Working" needs tunnel, DNS and egress all passed.
ConnectionCheckOutcome evaluate(const ConnectionCheckFacts& f) {
  using V = ConnectionVerdict;
  using A = ConnectionCheckAdvice;
  const bool tunnelPassed = f.tunnel == StepResult::passed;
  // A failure with a local cause wins over a restricted network: with the link up, a failed
  // withoutVpn step still gives tunnelNotUp here. With that step failed and the link down, the
  // rule stands aside and the next one reports no internet.
  if (f.vpnSelected && f.tunnel == StepResult::failed && f.localRecoveryKey() &&
      (f.withoutVpn != StepResult::failed || f.deviceLinkUp)) {
    return {V::tunnelNotUp, A::contactSupport};
  }
  if (f.withoutVpn == StepResult::failed && !f.deviceLinkUp) {
    return {V::noDeviceInternet, A::checkDeviceNetwork};
  }
  // The link is up at this point, since the case without it has returned. If no connect has failed
  // the advice is to connect; after a failure with Kestrix offered and not in use, it is to
  // switch.
  if (f.withoutVpn == StepResult::failed) return {V::networkRestricted, checkConnectAdvice(f)};
  // A tunnel that is up is judged further even when no VPN is marked as selected.
  if (!f.vpnSelected && !tunnelPassed) return {V::noVpnSelected, A::chooseVpn};
  if (f.tunnel == StepResult::failed) return {V::tunnelNotUp, checkConnectAdvice(f)};
  // Must stay ahead of the DNS rules: run() marks DNS as failed for both adapter states, which
  // would otherwise come out as dnsBlocked.
  if (tunnelPassed &&
      (f.adapter == TunnelAdapterState::noAddress || f.adapter == TunnelAdapterState::noDns)) {
    return {V::tunnelAdapterNotReady, A::reconnect};
  }
  // Comes before the leak rule, so when both hold the advice is to fix the split settings and not
  // to reconnect.
  if (tunnelPassed && f.splitOthersDirect) return {V::splitSendsOthersDirect, A::fixSplitTunneling};
  if (tunnelPassed && f.leak == LeakStatus::detected) return {V::trafficBypassesVpn, A::reconnect};
  // When egress and DNS both fail, the verdict is noEgress.
  if (f.egress == StepResult::failed) return {V::noEgress, checkRouteAdvice(f)};
  // The API's own names resolve while the public ones do not, so the route carries some lookups;
  // reconnecting is advised before any change of protocol or location.
  if (f.dns == StepResult::failed && f.dnsOwnOnly) return {V::dnsBlocked, A::reconnect};
  if (f.dns == StepResult::failed) return {V::dnsBlocked, checkRouteAdvice(f)};
  if (tunnelPassed && f.dns == StepResult::passed && f.egress == StepResult::passed) {
    return {V::working, A::none};
  }
  // Reached when a step gave no clear answer, for example a tunnel that is up with egress passed
  // but DNS skipped for want of hosts.
  return {V::inconclusive, A::contactSupport};
}

// Decides whether traffic goes around the tunnel. Routes known not to be captured settle it at
// once, even without an exit address. Routes that are captured prove nothing by themselves, so the
// addresses are still compared. An exit that is neither expected nor the direct address gives
// unknown, not none.
LeakCheck detectLeak(std::string_view lastDirectIp, std::string_view exitIp,
                     const std::vector<std::string>& expectedExitIps, std::optional<bool> routes) {
  if (routes && !*routes) return {LeakStatus::detected, LeakReason::routes};
  const std::string exit = trimAscii(exitIp, kLineBlanks);
  if (exit.empty()) return {};
  // Expected exits are tested before the direct address, so an address that is both counts as no
  // leak.
  for (const auto& expected : expectedExitIps) {
    if (trimAscii(expected, kLineBlanks) == exit) return {LeakStatus::none, std::nullopt};
  }
  const std::string direct = trimAscii(lastDirectIp, kLineBlanks);
  // The direct address is empty until a check has traced the network with the tunnel down; without
  // this test there would be nothing to compare.
  if (!direct.empty() && direct == exit) return {LeakStatus::detected, LeakReason::exitIsDirectIp};
  return {};
}

// Names the first failed step for the report and the event. The order is not that of evaluate(),
// so step and verdict can differ: a local start failure on a restricted network has the verdict
// tunnelNotUp but the step "without_vpn".
std::optional<std::string> connectionCheckFailedStep(const ConnectionCheckFacts& f) {
  if (f.withoutVpn == StepResult::failed) return "without_vpn";
  if (f.tunnel == StepResult::failed) return "tunnel";
  if (f.adapter == TunnelAdapterState::noAddress) return "adapter_ipv4";
  if (f.adapter == TunnelAdapterState::noDns) return "adapter_dns";
  if (f.leak == LeakStatus::detected) return "routes";
  if (f.egress == StepResult::failed) return "egress";
  if (f.dns == StepResult::failed) return "dns";
  return std::nullopt;
}

// Builds the report as "name: value" lines under a title. Facts without a known value, such as the
// DNS scope, adapter or leak, are left out and not printed as unknown, so a missing line means
// "not determined".
std::string buildSupportReport(const ConnectionCheckRunResult& r, std::string_view version,
                               std::string_view installKind, std::string_view networkType) {
  const ConnectionCheckFacts& f = r.facts;
  std::vector<std::string> lines{"QuelvoVPN connection check",
                                 std::string("verdict: ") + nameOf(r.outcome.verdict),
                                 std::string("advice: ") + nameOf(r.outcome.advice),
                                 "at: " + isoUtc(r.at),
                                 "took_ms: " + std::to_string(r.tookMs),
                                 std::string("without_vpn: ") + reportMark(f.withoutVpn),
                                 std::string("tunnel: ") + reportMark(f.tunnel),
                                 std::string("dns: ") + reportMark(f.dns),
                                 std::string("egress: ") + reportMark(f.egress),
                                 "protocol: " + r.protocol,
                                 "service: " + r.serviceId,
                                 "location: " + r.location,
                                 std::string("relay: ") + (f.relayEnabled ? "on" : "off")};
  if (r.dnsScope != DnsScope::unknown)
    lines.push_back(std::string("dns_scope: ") + nameOf(r.dnsScope));
  if (f.adapter != TunnelAdapterState::unknown) {
    lines.push_back(std::string("adapter: ") + nameOf(f.adapter));
  }
  if (auto step = connectionCheckFailedStep(f)) lines.push_back("failed_step: " + *step);
  if (!r.exitIp.empty()) {
    lines.push_back("exit: " + r.exitIp +
                    (r.exitCountry.empty() ? "" : " (" + r.exitCountry + ")"));
  }
  // "no" appears only when the exit matched an expected address; anything less certain stays
  // unknown and prints nothing.
  if (f.leak != LeakStatus::unknown) {
    lines.push_back(std::string("leak: ") + (f.leak == LeakStatus::detected ? "yes" : "no"));
  }
  if (f.leak == LeakStatus::detected && r.leakReason) {
    lines.push_back(std::string("leak_reason: ") + nameOf(*r.leakReason));
  }
  if (f.splitOthersDirect) lines.push_back("split: others=direct");
  if (!r.api.empty()) lines.push_back("api: " + r.api);
  lines.push_back("platform: linux");
  lines.push_back("version: " + std::string(version));
  lines.push_back("install: " + std::string(installKind));
  lines.push_back("network: " + std::string(networkType));
  // Lines gathered during the run come last, such as "routes: tunnel" or "routes: bypass".
  for (const auto& line : r.extra) lines.push_back(line);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\n";
    out += lines[i];
  }
  return out;
}

// Copies the result into the analytics event. An empty service id, exit address or country stays
// unset in place of being sent as an empty string, and the failed step comes from the same
// function as in the report, so the two agree.
ConnectionCheckResult ConnectionCheckRunResult::toEvent() const {
  ConnectionCheckResult e;
  if (!serviceId.empty()) e.serviceId = serviceId;
  e.protocol = protocol;
  e.verdict = nameOf(outcome.verdict);
  e.advice = nameOf(outcome.advice);
  e.tookMs = tookMs;
  e.withoutVpn = checkAsCheckStep(facts.withoutVpn);
  e.tunnel = checkAsCheckStep(facts.tunnel);
  e.dns = checkAsCheckStep(facts.dns);
  e.egress = checkAsCheckStep(facts.egress);
  e.failedStep = connectionCheckFailedStep(facts);
  e.dnsScope = nameOf(dnsScope);
  e.adapter = facts.adapter;
  if (!exitCountry.empty()) e.exitCountry = exitCountry;
  if (!exitIp.empty()) e.exitIp = exitIp;
  e.leak = checkAsCheckLeak(facts.leak);
  if (leakReason) e.leakReason = nameOf(*leakReason);
  e.splitOthersDirect = facts.splitOthersDirect;
  e.relay = facts.relayEnabled ? "on" : "off";
  return e;
}

// A function-local static, so it is shared by all runs in the process and starts empty.
std::string& ConnectionCheck::_lastDirectIp() {
  static std::string last;
  return last;
}

// The set only filters repeats; the vector keeps the order of the API candidates. Two bases on one
// host give a single lookup, and a base without a readable host is left out.
std::vector<std::string> ConnectionCheck::dnsHosts() {
  std::vector<std::string> hosts;
  std::set<std::string> seen;
  for (const auto& base : ApiEndpoint::candidates()) {
    const std::string host = urlHost(base);
    if (!host.empty() && seen.insert(host).second) hosts.push_back(host);
  }
  return hosts;
}

Task<std::string> ConnectionCheck::installChannel() {
  // The identity loads once per process; a later call answers at once.
  if (ClientIdentity::installKind().value_or("").empty()) {
    auto loading = ClientIdentity::load();
    co_await loading;
  }
  co_return ClientIdentity::installKind().value_or("linux");
}

// Carries out one check. The steps are reported through onStep as they are settled, while the
// verdict is worked out only at the end, once every fact is in place. The parameters are taken by
// value because the work goes on across suspensions.
Task<ConnectionCheckRunResult> ConnectionCheck::run(ConnectionProbes probes, std::string protocol,
                                                    std::string serviceId,
                                                    ConnectionCheckRunArgs args) {
  ConnectionCheckRunResult r;
  r.at = scheduler().wallNow();
  const MonoTime started = scheduler().now();
  const auto step = [&args](ConnectionCheckStep s, StepResult result) {
    if (args.onStep) args.onStep(s, result);
  };
  ConnectionCheckFacts& f = r.facts;
  auto readingTunnel = checkSafeOptional<bool>(probes.tunnelUp);
  const std::optional<bool> up = co_await readingTunnel;
  f.tunnel = checkFromBool(up);
  // With the tunnel state unreadable there is no telling which network the other probes would
  // test, so none is asked and all four steps are reported as skipped.
  if (!up) {
    for (auto s : {ConnectionCheckStep::withoutVpn, ConnectionCheckStep::tunnel,
                   ConnectionCheckStep::dns, ConnectionCheckStep::egress}) {
      step(s, StepResult::skipped);
    }
  } else if (*up) {
    step(ConnectionCheckStep::withoutVpn, StepResult::skipped);
    step(ConnectionCheckStep::tunnel, StepResult::passed);
    if (probes.tunnelAdapter) {
      auto adapter = probes.tunnelAdapter;
      // The adapter is read by a plain call; wrapping it as a finished task lets it share the
      // guard that turns an exception into no answer.
      std::function<Task<TunnelAdapterState>()> readAdapter = [adapter] {
        return readyTask(adapter());
      };
      auto readingAdapter = checkSafeProbe<TunnelAdapterState>(readAdapter);
      const auto read = co_await readingAdapter;
      // An unread adapter becomes unknown, which keeps evaluate()'s adapter rule from firing.
      f.adapter = read.value_or(TunnelAdapterState::unknown);
    }
    Task<std::optional<bool>> own = checkAnyResolves(probes.resolves, dnsHosts());
    Task<std::optional<bool>> publicGroup =
        checkAnyResolves(probes.resolves, CheckEndpoints::current().dnsTestHosts);
    const std::optional<bool> ownAnswer = co_await own;
    const std::optional<bool> publicAnswer = co_await publicGroup;
    const bool ownOk = ownAnswer.value_or(false), publicOk = publicAnswer.value_or(false);
    // A group without an answer counts as not resolving here, so the scope can be none although
    // the step below is only skipped.
    r.dnsScope = ownOk && publicOk ? DnsScope::full
                 : ownOk           ? DnsScope::ownOnly
                 : publicOk        ? DnsScope::publicOnly
                                   : DnsScope::none;
    if (!ownAnswer && !publicAnswer) {
      f.dns = StepResult::skipped;
    } else {
      // The public group decides whenever it was asked. If the API names resolve and the public
      // ones do not, the step fails with scope ownOnly; if there is no public group, the API names
      // decide.
      f.dns = (publicAnswer ? *publicAnswer : *ownAnswer) ? StepResult::passed : StepResult::failed;
    }
    // Overrides the lookups, even if both groups resolved: an adapter without an address or DNS
    // server is not ready to be used.
    if (f.adapter == TunnelAdapterState::noDns || f.adapter == TunnelAdapterState::noAddress) {
      f.dns = StepResult::failed;
    }
    step(ConnectionCheckStep::dns, f.dns);
    bool egress = false;
    auto tracing = checkSafeOptional<ConnectionTrace>(probes.trace);
    // Either a trace or a reachable API is proof enough of egress, but only the trace gives the
    // exit address used for the leak test.
    if (auto trace = co_await tracing) {
      r.exitIp = trace->ip;
      r.exitCountry = trace->country;
      egress = true;
    }
    // The API is asked only when at least one of its names resolved; otherwise egress rests on the
    // trace alone.
    if (ownOk) {
      auto reaching = checkSafeOptional<std::string>(probes.apiReachable);
      if (auto base = co_await reaching) {
        r.api = *base;
        egress = true;
      }
    }
    f.egress = egress ? StepResult::passed : StepResult::failed;
    std::optional<bool> routes;
    if (probes.routesCaptured) {
      auto reading = checkSafeOptional<bool>(probes.routesCaptured);
      routes = co_await reading;
    }
    // Has to follow the trace, which fills the exit address. This branch never writes the
    // remembered direct address, so it still dates from a run with the tunnel down.
    const LeakCheck leak = detectLeak(_lastDirectIp(), r.exitIp, args.expectedExitIps, routes);
    f.leak = leak.status;
    r.leakReason = leak.reason;
    if (routes) r.extra.push_back(std::string("routes: ") + (*routes ? "tunnel" : "bypass"));
    if (probes.splitOthersDirect) {
      auto reading = checkSafeBool(probes.splitOthersDirect);
      f.splitOthersDirect = co_await reading;
    }
    step(ConnectionCheckStep::egress, f.egress);
    // The tunnel may have dropped while the probes ran. If so, onStep hears of the tunnel step a
    // second time, now as failed, and evaluate() does not blame egress or DNS. A second reading
    // without an answer leaves the first one standing.
    auto readingAgain = checkSafeOptional<bool>(probes.tunnelUp);
    const std::optional<bool> still = co_await readingAgain;
    if (still && !*still) {
      step(ConnectionCheckStep::tunnel, StepResult::failed);
      f.tunnel = StepResult::failed;
    }
    f.withoutVpn = StepResult::skipped;
  } else {
    bool internet = false;
    auto reaching = checkSafeOptional<std::string>(probes.apiReachable);
    // Both probes are asked even if the API answers, because the trace also supplies the direct
    // address for later leak tests.
    if (auto base = co_await reaching) {
      r.api = *base;
      internet = true;
    }
    auto tracing = checkSafeOptional<ConnectionTrace>(probes.trace);
    if (auto trace = co_await tracing) {
      r.exitIp = trace->ip;
      r.exitCountry = trace->country;
      // Written only after a successful trace, so a failed one keeps the address from an earlier
      // run.
      _lastDirectIp() = trace->ip;
      internet = true;
    }
    f.withoutVpn = internet ? StepResult::passed : StepResult::failed;
    if (!internet) {
      // Asked only when nothing was reached, to tell a device without a network from a network
      // that blocks. An unanswered probe counts as no link and leads to noDeviceInternet.
      auto linking = checkSafeBool(probes.deviceLinkUp);
      f.deviceLinkUp = co_await linking;
    }
    step(ConnectionCheckStep::withoutVpn, f.withoutVpn);
    // DNS and egress are not reported in this branch, so a listener must not wait for all four
    // steps.
    step(ConnectionCheckStep::tunnel, StepResult::failed);
  }
  if (args.readConnectResult) {
    // Read after the probes, so an attempt that ended in the meantime is taken into account. When
    // this reader is given, args.connectFailed is ignored.
    f.connectResult = args.readConnectResult();
    f.reportedConnectFailed = false;
  } else {
    f.reportedConnectFailed = args.connectFailed;
  }
  // This and the assignments below feed the rules, so they must all stand before evaluate() is
  // called.
  f.dnsOwnOnly = r.dnsScope == DnsScope::ownOnly;
  f.locationChangeOffered = args.locationChangeOffered;
  f.kestrixOffered = args.kestrixOffered;
  f.usingKestrix = args.usingKestrix;
  f.relayEnabled = args.relayEnabled;
  f.vpnSelected = args.vpnSelected;
  r.outcome = evaluate(f);
  r.tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - started).count();
  r.protocol = std::move(protocol);
  r.serviceId = std::move(serviceId);
  r.location = args.location;
  co_return r;
}

}  // namespace quelvo
