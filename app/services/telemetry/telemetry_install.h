#pragma once
// Plugs telemetry into its neighbours once at start: the request diagnostics into MyAPI's
// pipeline, the session's seams (diagnostic events, the hand-over before an account change, the
// telemetry owner) and the device id of the services call's header.
namespace quelvo {

void installTelemetry();

}  // namespace quelvo
