#pragma once
// Telemetry's part of the start-up: its plugs after the API hooks, the life-cycle tracking, the
// hand-over before exit, app errors and diagnostic events, the screen of every route, the app-open
// record and the flush.
namespace quelvo {

// After installApiStartupSeams: the telemetry plugs go in behind the API's hooks.
void installTelemetryStartupSeams();

}  // namespace quelvo
