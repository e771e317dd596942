// Hang reports: a request still in flight after 10 s is reported once, while it waits.
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/client_diagnostics_state.h"

namespace quelvo {

using namespace diagnostics_detail;

void ClientDiagnostics::_sweepInFlight(bool all) {
  const int64_t now = clockMs();
  const auto spans = st().inFlight;
  for (const auto& span : spans) {
    if (span->reportedInFlight || span->finished) continue;
    const int64_t age = now - span->startedAtMs;
    if (!all && age < kInFlightReportMs) continue;
    span->reportedInFlight = true;
    Json props = span->props;
    props["state"] = "in_flight";
    props["elapsed_ms"] = age;
    recordWith("api_request_started", props, span->recorder);
  }
}

size_t ClientDiagnostics::openSpanCount() { return st().inFlight.size(); }

}  // namespace quelvo
