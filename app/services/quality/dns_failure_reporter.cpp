/*
 * Turns failed host name lookups into rate-limited telemetry. install() hooks observe() into the
 * request diagnostics; observe() lets through lookup errors not yet marked, and report() counts
 * them and decides whether an event is due. The count and the time of the last event live in one
 * process-wide state.
 */
#include "services/quality/dns_failure_reporter.h"

#include <nlohmann/json.hpp>

#include "services/my_api/client_diagnostics.h"
#include "services/telemetry/app_action_events.h"

namespace quelvo {

namespace {

constexpr const char* kDnsReportedMark = "dns_failure_reported";

struct DnsFailureState {
  int64_t pendingCount = 0;
  std::optional<WallTime> lastSentAt;
};

DnsFailureState& dnsFailureState() {
  static DnsFailureState state;
  return state;
}

}  // namespace

// Returned by reference so that the target can be replaced. With an empty function report() sends
// nothing, yet still uses up the count and starts a new quiet period.
std::function<void(std::string, TelemetryProps)>& DnsFailureReporter::recorder() {
  static std::function<void(std::string, TelemetryProps)> slot = [](std::string name,
                                                                    TelemetryProps props) {
    spawn(TrialOfferAnalytics::recordAnywhere(std::move(name), std::move(props)),
          "dns failure event");
  };
  return slot;
}

void DnsFailureReporter::resetForTest() { dnsFailureState() = DnsFailureState(); }

void DnsFailureReporter::install() {
  ClientDiagnostics::observers().observeDns = &DnsFailureReporter::observe;
}

bool DnsFailureReporter::isHostLookup(const ErrorCause& cause) {
  return cause.isSocket() &&
         (cause.message.find("host lookup") != std::string::npos ||
          cause.message.find("No address associated with hostname") != std::string::npos);
}

std::string DnsFailureReporter::rcode(const ErrorCause& cause) {
  // An error without a system code is "unknown"; a code that is not listed below is "other".
  if (!cause.osError) return "unknown";
  switch (*cause.osError) {
    case -2:
      return "nxdomain";
    case -3:
      return "temp_failure";
    case -4:
      return "servfail";
    case -5:
      return "no_data";
    default:
      return "other";
  }
}

void DnsFailureReporter::observe(const HttpClientError* error, const std::string& failover,
                                 const std::string& origin) {
  if (!error || !isHostLookup(error->cause())) return;
  // The same error object can arrive for a failed attempt and again for the finished request; the
  // mark makes it count once.
  if (!error->markOnce(kDnsReportedMark)) return;
  report(failover, origin, rcode(error->cause()));
}

void DnsFailureReporter::report(const std::string& failover, const std::string& origin,
                                const std::string& code) {
  if (!enabled.on()) return;
  auto& state = dnsFailureState();
  // Counted before the quiet check, so suppressed failures reach the next event. After an event at
  // 0 s, failures at 100, 200 and 400 s give one event at 400 s with count 3.
  ++state.pendingCount;
  const WallTime now = scheduler().wallNow();
  // Only a time after the last event is quiet: a clock set back (or standing still) reports.
  if (state.lastSentAt && now > *state.lastSentAt && now - *state.lastSentAt < kDnsFailureQuiet)
    return;
  state.lastSentAt = now;
  TelemetryProps props;
  props["resolver"] = "system";
  props["target"] = "api";
  props["rcode"] = code;
  props["origin"] = origin;
  props["failover"] = failover;
  props["count"] = state.pendingCount;
  // Cleared before the recorder runs, so a recorder that throws does not carry this count into the
  // next event.
  state.pendingCount = 0;
  try {
    if (auto& record = recorder()) record("dns_failure", QualityProps::clean(props));
  } catch (...) {
  }
}

}  // namespace quelvo
