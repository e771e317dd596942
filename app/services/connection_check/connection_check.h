/*
 * Declares the data that a connection check passes along. ConnectionCheckRunArgs carries the
 * caller's side into a run, ConnectionCheckFacts gathers what was found, and evaluate turns those
 * facts into a ConnectionCheckOutcome. ConnectionCheckRunResult keeps facts and outcome together
 * with the texts around them, for toEvent and buildSupportReport. The defaults stand for "not
 * known yet", so a field nobody filled in does not read as a finding.
 */
#pragma once
// The connection check's run in four steps (without VPN, tunnel, DNS, egress), its pure verdict
// with one piece of advice, the leak test and the plain-text report for support. The probes are
// ConnectionProbes; ConnectionCheck's run and helpers are declared beside them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/scheduler.h"
#include "services/connection_check/connection_check_advice.h"
#include "services/connection_check/connection_probes.h"
#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/events/connection_check_result.h"
#include "services/my_vpn/tunnel_adapter_state.h"

namespace quelvo {

enum class ConnectionCheckStep { withoutVpn, tunnel, dns, egress };
enum class StepResult { passed, failed, skipped };
enum class ConnectionVerdict {
  working,
  noDeviceInternet,
  networkRestricted,
  tunnelNotUp,
  dnsBlocked,
  noEgress,
  trafficBypassesVpn,
  splitSendsOthersDirect,
  inconclusive,
  tunnelAdapterNotReady,
  noVpnSelected,
};
// `unknown` is the value before anything was learned; it must stay distinct from `none`, which is
// a finding.
enum class DnsScope { unknown, none, ownOnly, publicOnly, full };
enum class LeakStatus { unknown, none, detected };
enum class LeakReason { routes, exitIsDirectIp };

// Member names, as reports and events print them.
const char* nameOf(ConnectionCheckStep step);
const char* nameOf(StepResult result);
const char* nameOf(ConnectionVerdict verdict);
const char* nameOf(ConnectionCheckAdvice advice);
const char* nameOf(DnsScope scope);
const char* nameOf(LeakStatus status);
const char* nameOf(LeakReason reason);
const char* nameOf(TunnelAdapterState state);
// "OK", "FAIL" or "SKIP".
const char* reportMark(StepResult result);

struct LeakCheck {
  // Starts as unknown, not none, so an unfilled LeakCheck does not claim that there is no leak.
  LeakStatus status = LeakStatus::unknown;
  std::optional<LeakReason> reason;
  // Compares the reason too: detected through routes and detected through exitIsDirectIp are
  // unequal.
  bool operator==(const LeakCheck&) const = default;
  std::string toString() const;
};

struct ConnectionCheckOutcome {
  ConnectionVerdict verdict = ConnectionVerdict::inconclusive;
  ConnectionCheckAdvice advice = ConnectionCheckAdvice::contactSupport;
  bool operator==(const ConnectionCheckOutcome&) const = default;
  std::string toString() const;
};

// The whole input of evaluate, which takes nothing else: whatever a verdict or its advice depends
// on has to be a field here.
struct ConnectionCheckFacts {
  bool dnsOwnOnly = false;
  TunnelAdapterState adapter = TunnelAdapterState::unknown;
  bool locationChangeOffered = false;
  // The four steps start as skipped, so a step that was not run is neither a pass nor a failure.
  StepResult withoutVpn = StepResult::skipped;
  StepResult tunnel = StepResult::skipped;
  StepResult dns = StepResult::skipped;
  StepResult egress = StepResult::skipped;
  bool kestrixOffered = false;
  bool usingKestrix = false;
  bool relayEnabled = false;
  bool reportedConnectFailed = false;
  std::optional<ConnectResult> connectResult;
  bool deviceLinkUp = false;
  LeakStatus leak = LeakStatus::unknown;
  bool splitOthersDirect = false;
  bool vpnSelected = true;

  bool connectFailed() const;
  // The translation key that explains a device-side connect failure.
  std::optional<std::string> localRecoveryKey() const;
  StepResult operator[](ConnectionCheckStep step) const;
};

// The check's own result (the event's ConnectionCheckResult is converted from it).
struct ConnectionCheckRunResult {
  ConnectionCheckFacts facts;
  DnsScope dnsScope = DnsScope::unknown;
  ConnectionCheckOutcome outcome;
  WallTime at;
  int64_t tookMs = 0;
  std::string protocol;
  std::string serviceId;
  std::string location;
  std::string exitIp;
  std::string exitCountry;
  std::string api;
  std::optional<LeakReason> leakReason;
  std::vector<std::string> extra;

  ConnectionCheckResult toEvent() const;
};

struct ConnectionCheckRunArgs {
  bool connectFailed = false;
  std::vector<std::string> expectedExitIps;
  std::string location;
  // The default here is true while the field of the same name in ConnectionCheckFacts starts as
  // false, so a caller without another location to offer has to clear it.
  bool locationChangeOffered = true;
  // Both callbacks are empty unless the caller sets them, and calling an empty std::function
  // throws, so test them before use.
  std::function<void(ConnectionCheckStep, StepResult)> onStep;
  std::function<std::optional<ConnectResult>()> readConnectResult;
  bool relayEnabled = false;
  bool kestrixOffered = false;
  bool usingKestrix = false;
  bool vpnSelected = true;
};

ConnectionCheckOutcome evaluate(const ConnectionCheckFacts& facts);
// `routes` has three states: true, false and no answer. Don't collapse the empty one into false,
// as "not measured" would then look like a measurement.
LeakCheck detectLeak(std::string_view lastDirectIp, std::string_view exitIp,
                     const std::vector<std::string>& expectedExitIps, std::optional<bool> routes);
std::optional<std::string> connectionCheckFailedStep(const ConnectionCheckFacts& facts);
std::string buildSupportReport(const ConnectionCheckRunResult& result, std::string_view version,
                               std::string_view installKind, std::string_view networkType);

}  // namespace quelvo
