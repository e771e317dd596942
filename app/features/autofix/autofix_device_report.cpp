/*
 * Builds the report that goes with a fix attempt. The controller's collectDevice fills it from the
 * network type, the device id, the recorded protocol outcomes and the application version.
 * withNetwork then returns a copy with the measured facts folded in, and toJson writes the result,
 * leaving out the optional values that are not known. Failed lookups become defaults, while a
 * cancellation passes through to the caller.
 */
#include "features/autofix/autofix_device_report.h"

#include "features/autofix/autofix_controller.h"
#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"

namespace quelvo {

namespace {

// A timeout after 3 seconds, an empty answer and a failure all end in the same "unknown", so a
// slow lookup cannot hold the report back.
Task<std::string> reportNetworkType() {
  try {
    auto detecting = withTimeout(VpnDiagnostics::detectNetworkType(), kAutofixNetworkTypeLimit);
    const auto type = co_await detecting;
    if (type && !type->empty()) co_return *type;
  } catch (...) {
    // Without this the broad catch would turn a cancellation into an ordinary "unknown" and the
    // attempt would carry on.
    rethrowIfCancelled();
  }
  co_return std::string("unknown");
}

Task<std::string> reportDeviceId() {
  try {
    auto reading = TrialOfferAnalytics::deviceId();
    co_return co_await reading;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::string();
  }
}

}  // namespace

AutofixDeviceReport AutofixDeviceReport::withNetwork(
    const std::optional<AutofixNetworkFacts>& facts) const {
  if (!facts) return *this;
  AutofixDeviceReport out = *this;
  const WallTime now = scheduler().wallNow();
  out.measuredAt = now;
  std::string first = currentProtocol;
  if (first.empty() && !protocols.empty()) first = protocols.front().protocol;
  // The tunnel value is optional: only a measured false counts as dead, and an unmeasured tunnel
  // leaves the recorded outcomes as they are.
  const bool deadTunnel = facts->tunnel == false;
  if (deadTunnel) {
    const std::string dead = first.empty() ? kAutofixFallbackProtocol : first;
    out.protocols.clear();
    out.protocols.push_back({dead, true, false, "tunnel_dead", "", now});
    // The fresh entry replaces the older ones of the same protocol. With outcomes A, B, A and A
    // current, a dead tunnel gives the new A followed by B, still newest first.
    for (const auto& outcome : protocols)
      if (outcome.protocol != dead) out.protocols.push_back(outcome);
  }
  out.currentProtocol = first;
  if (out.currentProtocol.empty() && deadTunnel) out.currentProtocol = kAutofixFallbackProtocol;
  out.directInternet = facts->direct;
  out.tunnelInternet = facts->tunnel;
  // An empty reach list means nothing was probed, so the probes already in the report stay.
  if (!facts->reach.empty()) out.probes = facts->reach;
  return out;
}

RecordJson AutofixDeviceReport::toJson() const {
  RecordJson out = RecordJson::object();
  out["platform"] = platform;
  out["app_version"] = appVersion;
  out["network_type"] = networkType;
  if (!deviceId.empty()) out["device_id"] = deviceId;
  if (!currentProtocol.empty()) out["current_protocol"] = currentProtocol;
  if (measuredAt) out["measured_at"] = isoUtc(*measuredAt);
  RecordJson list = RecordJson::array();
  for (const auto& outcome : protocols) list.push_back(outcome.toJson());
  out["protocols"] = std::move(list);
  if (directInternet) out["direct_internet"] = *directInternet;
  if (tunnelInternet) out["tunnel_internet"] = *tunnelInternet;
  if (!probes.empty()) {
    RecordJson reach = RecordJson::array();
    for (const auto& probe : probes) reach.push_back(probe.toJson());
    out["probes"] = std::move(reach);
  }
  return out;
}

Task<AutofixDeviceReport> AutofixController::collectDevice(std::string serviceId,
                                                           std::string protocol) {
  AutofixDeviceReport report;
  auto typing = reportNetworkType();
  report.networkType = co_await typing;
  // The caller's protocol wins, then the last one recorded for the service, then the fallback, so
  // current_protocol is set even on a first attempt.
  if (protocol.empty()) {
    protocol =
        AutofixTrigger::instance().lastProtocolFor(serviceId).value_or(kAutofixFallbackProtocol);
  }
  report.currentProtocol = protocol;
  auto identifying = reportDeviceId();
  report.deviceId = co_await identifying;
  report.protocols = AutofixTrigger::of(serviceId).protocols();
  report.appVersion = ClientIdentity::version().value_or("");
  co_return report;
}

}  // namespace quelvo
