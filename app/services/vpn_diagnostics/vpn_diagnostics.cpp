/*
 * Classifies a finished connect attempt, records it as a telemetry event and posts a report of it.
 * reportAttempt spawns a detached task around observeAttempt, which gets its report from
 * buildReport and classify and then hands it to the post. The attempt's scope and callbacks are
 * asked again between the steps, so a changed account or an abandoned attempt ends the work
 * silently. The hooks are shared static state, and install connects the engine's neighbours to
 * this code.
 */
#include "services/vpn_diagnostics/vpn_diagnostics.h"

#include <cstdio>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/secure_random.h"
#include "models/wire_name_table.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/vpn_neighbours.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

constexpr Logger kVpnDiagnosticsLog("VpnDiagnostics");
constexpr Logger kVpnDiagnosticsPostLog("diagnostics");

// The service id as a number when it is one ("free:" ids stay text).
nlohmann::ordered_json vpnDiagnosticsServiceId(const std::string& id) {
  // Up to 18 digits become a number: even 18 nines stay below the int64 maximum of about 9.22e18,
  // so stoll cannot overflow. "12345" goes out as 12345 and "free:7" as text, while "007" loses
  // its zeros and becomes 7.
  if (id.empty() || id.size() > 18) return id;
  for (char c : id)
    if (c < '0' || c > '9') return id;
  return std::stoll(id);
}

// The scope must hold and the callback must agree; an unset callback counts as agreement.
bool vpnAttemptCurrent(const VpnAttemptArgs& args) {
  return args.scope.isCurrent() && (!args.isCurrent || args.isCurrent());
}

// Stricter than vpnAttemptCurrent: where stillRelevant is given, it must hold as well.
bool vpnAttemptRelevant(const VpnAttemptArgs& args) {
  return vpnAttemptCurrent(args) && (!args.stillRelevant || args.stillRelevant());
}

Task<std::string> vpnDiagnosticsNetworkType() { return VpnDiagnostics::detectNetworkType(); }

VpnDiagnostics::Hooks vpnDiagnosticsDefaultHooks() {
  VpnDiagnostics::Hooks hooks;
  hooks.isAuthenticated = [] { return MyAPI::_accessToken().has_value(); };
  hooks.networkType = &vpnDiagnosticsNetworkType;
  return hooks;
}

// Takes args by value, so that the coroutine owns them after reportAttempt has returned.
Task<void> vpnDiagnosticsDetached(VpnAttemptArgs args) {
  try {
    auto observing = VpnDiagnostics::observeAttempt(std::move(args));
    co_await observing;
  } catch (...) {
    // Must come first in the handler: a cancellation has to leave the task, while other failures
    // end here in a debug line.
    rethrowIfCancelled();
    kVpnDiagnosticsLog.debug("report dropped: {}", describeCurrentException().logLine());
  }
}

constexpr WireNameTable<VpnConnectOutcome, 4> kOutcomeWires{{
    {VpnConnectOutcome::ok, "ok"},
    {VpnConnectOutcome::noHandshake, "no_handshake"},
    {VpnConnectOutcome::handshakeNoRx, "handshake_no_rx"},
    {VpnConnectOutcome::error, "error"},
}};

}  // namespace

std::string_view wireName(VpnConnectOutcome outcome) {
  // An outcome that the table does not list goes out as "error".
  return wireNameIn(kOutcomeWires, outcome).value_or("error");
}

// Absent optional values are left out rather than sent as null, and an empty error text counts as
// absent. The ordered JSON type keeps the keys in the order they are set here.
nlohmann::ordered_json VpnDiagnosticsReport::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["service_id"] = vpnDiagnosticsServiceId(serviceId);
  out["protocol"] = protocol;
  out["attempt_id"] = attemptId;
  out["outcome"] = wireName(outcome);
  out["endpoint_port"] = endpointPort;
  if (secondsToHandshake) out["seconds_to_handshake"] = *secondsToHandshake;
  out["rx_bytes"] = rxBytes;
  out["tx_bytes"] = txBytes;
  out["duration_sec"] = durationSec;
  out["network_type"] = networkType;
  out["platform"] = "linux";
  out["client_version"] = clientVersion;
  if (errorText && !errorText->empty()) out["error_text"] = *errorText;
  return out;
}

// Built on first use, so it does not depend on the order of static initialisation. The reference
// lets a caller replace a single hook.
VpnDiagnostics::Hooks& VpnDiagnostics::hooks() {
  static Hooks hooks = vpnDiagnosticsDefaultHooks();
  return hooks;
}

void VpnDiagnostics::resetForTest() { hooks() = vpnDiagnosticsDefaultHooks(); }

void VpnDiagnostics::install() {
  vpnNeighbours().detectNetworkType.install(&vpnDiagnosticsNetworkType);
  myVpnConnectNeighbours().diagnosticsReportAttempt.install(
      [](AccountRequestScope scope, std::string attemptId, VpnBridgeOutcome outcome,
         std::optional<std::string> owner, int64_t port, std::optional<std::string> message,
         std::function<bool()> current, std::string protocol, std::string serviceId,
         std::function<bool()> stillActive) {
        // Filled by position, so the order must match the fields of VpnAttemptArgs. The two
        // callbacks share a type, and so do protocol and serviceId: swapping either pair would
        // still compile.
        reportAttempt(VpnAttemptArgs{std::move(scope), std::move(attemptId), outcome,
                                     std::move(owner), port, std::move(message), std::move(current),
                                     std::move(protocol), std::move(serviceId),
                                     std::move(stillActive)});
      });
}

std::string VpnDiagnostics::newAttemptId() {
  std::string bytes = secureRandomBytes(16);
  // Stamps version and variant into the random bytes: the high half of byte 6 becomes 4 and the
  // top two bits of byte 8 become 10. A random 0xff turns into 0x4f in byte 6 and into 0xbf in
  // byte 8.
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  out.reserve(36);
  // Two digits and the terminating null that snprintf writes.
  char hex[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A dash before these bytes gives groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed: 0x80
    // would print as ffffff80, and its first two digits would be wrong.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
    out.append(hex, 2);
  }
  return out;
}

// An errored attempt is an error whatever the samples say. Without samples only a timeout can be
// judged, as noHandshake; other outcomes give none, and the attempt goes unreported.
std::optional<VpnConnectOutcome> VpnDiagnostics::classify(
    VpnBridgeOutcome outcome, const std::vector<VpnCounterSample>& samples) {
  if (outcome == VpnBridgeOutcome::errored) return VpnConnectOutcome::error;
  if (samples.empty()) {
    if (outcome == VpnBridgeOutcome::timedOut) return VpnConnectOutcome::noHandshake;
    return std::nullopt;
  }
  bool handshake = false, received = false;
  for (const auto& s : samples) {
    if (s.handshakes > 0) handshake = true;
    // Received bytes count only in a sample that also shows a handshake: 0 handshakes with 500
    // bytes, then 1 handshake with 0 bytes, gives handshakeNoRx.
    if (s.handshakes > 0 && s.rxBytes > 0) received = true;
  }
  if (!handshake) return VpnConnectOutcome::noHandshake;
  return received ? VpnConnectOutcome::ok : VpnConnectOutcome::handshakeNoRx;
}

std::optional<VpnDiagnosticsReport> VpnDiagnostics::buildReport(
    const VpnAttemptArgs& args, const std::string& clientVersion, int64_t durationSec,
    const std::string& networkType, const std::vector<VpnCounterSample>& samples) {
  // When classify cannot judge the attempt there is no report, and observeAttempt then stops
  // before the event and the post.
  const auto outcome = classify(args.outcome, samples);
  if (!outcome) return std::nullopt;
  VpnDiagnosticsReport report;
  report.serviceId = args.serviceId;
  report.protocol = args.protocol;
  report.attemptId = args.attemptId;
  report.outcome = *outcome;
  report.endpointPort = args.port;
  report.durationSec = durationSec;
  report.networkType = networkType;
  report.clientVersion = clientVersion;
  report.errorText = args.message;
  return report;
}

void VpnDiagnostics::reportAttempt(VpnAttemptArgs args) {
  spawn(vpnDiagnosticsDetached(std::move(args)), "vpn diagnostics");
}

Task<void> VpnDiagnostics::observeAttempt(VpnAttemptArgs args) {
  try {
    const auto& authenticated = hooks().isAuthenticated;
    // An unset hook counts as signed out, and nothing is reported for a signed-out user.
    if (!authenticated || !authenticated() || !vpnAttemptCurrent(args)) co_return;
    const auto startedAt = scheduler().now();
    // No counters are read here, so the bridge outcome alone decides: errored gives error,
    // timedOut gives noHandshake, and the rest end at the empty report below.
    const std::vector<VpnCounterSample> samples;
    if (!vpnAttemptCurrent(args)) co_return;
    std::string networkType = "unknown";
    if (hooks().networkType) {
      auto reading = hooks().networkType();
      networkType = co_await reading;
    }
    // The account or the tunnel may have changed while the network type was read, so the attempt
    // is asked again before anything is recorded.
    if (!vpnAttemptRelevant(args)) co_return;
    // Counts from the start of this observation in whole seconds; the cast drops the fraction, so
    // 1.9 s gives 1.
    const auto took =
        std::chrono::duration_cast<std::chrono::seconds>(scheduler().now() - startedAt).count();
    const auto report =
        buildReport(args, ClientIdentity::version().value_or(""), took, networkType, samples);
    if (!report) co_return;
    if (!vpnAttemptRelevant(args)) co_return;
    TelemetryProps props = TelemetryProps::object();
    props["service_id"] = args.serviceId;
    props["attempt_id"] = args.attemptId;
    props["protocol"] = args.protocol;
    props["outcome"] = wireName(report->outcome);
    props["port"] = args.port;
    props["duration_sec"] = report->durationSec;
    // Every outcome but ok counts as dead, errors included.
    const std::string name =
        report->outcome == VpnConnectOutcome::ok ? "tunnel_verified" : "tunnel_dead";
    if (args.owner) {
      auto recording = TrialOfferAnalytics::recordEventForOwner(*args.owner, name, props);
      co_await recording;
    } else {
      auto recording = TrialOfferAnalytics::recordEvent(name, props);
      co_await recording;
    }
    if (!vpnAttemptRelevant(args)) co_return;
    // Holds its own copy of args, so the check does not lean on this coroutine's frame while the
    // request is out.
    auto relevant = [args] { return vpnAttemptRelevant(args); };
    auto posting = VpnDiagnosticsApi::postVpnDiagnostics(report->toJson(), args.scope, relevant);
    co_await posting;
  } catch (...) {
    rethrowIfCancelled();
    kVpnDiagnosticsLog.debug("skipped: {}", describeCurrentException().logLine());
  }
}

Task<void> VpnDiagnosticsApi::postVpnDiagnostics(nlohmann::ordered_json report,
                                                 std::optional<AccountRequestScope> scope,
                                                 std::function<bool()> isCurrent) {
  // Without a given scope the account of this moment is captured once; the request and the later
  // checks are then tied to that one.
  const AccountRequestScope captured = scope ? *scope : MyAPI::captureAccountRequestScope();
  auto holds = [captured, isCurrent] {
    return captured.isCurrent() && (!isCurrent || isCurrent());
  };
  if (!holds()) co_return;
  try {
    AccountOptionsArgs options;
    // The options expect an optional answer, so the plain check is wrapped. With no check given
    // the option stays unset, since calling an empty function would throw.
    if (isCurrent) options.isCurrent = [isCurrent] { return std::optional<bool>(isCurrent()); };
    options.headers.set("Content-Type", "application/json");
    // Sending and receiving each get the full timeout of ten seconds.
    options.sendTimeout = std::chrono::duration_cast<HttpDuration>(kVpnDiagnosticsTimeout);
    options.receiveTimeout = std::chrono::duration_cast<HttpDuration>(kVpnDiagnosticsTimeout);
    // Encoded and decoded once, so that the body is plain JSON in the report's order.
    const auto body = nlohmann::ordered_json::parse(report.dump());
    auto sending = MyAPI::_client().post(MyAPI::currentBase() + "/vpn/diagnostics",
                                         RequestBody::ofRaw(body.dump(), "application/json"),
                                         MyAPI::_accountOptions(captured, std::move(options)));
    co_await sending;
  } catch (const std::exception& e) {
    // Once the account or the attempt has lapsed, a failed post is dropped without a log line.
    if (holds()) kVpnDiagnosticsPostLog.debug("report not delivered: {}", e.what());
  }
}

}  // namespace quelvo
