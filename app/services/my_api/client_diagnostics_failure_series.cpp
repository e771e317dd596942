// Failure series: repeated background transport failures, one event per half hour.
#include "foundation/json_util.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/client_diagnostics_state.h"
#include "utils/largest_key.h"

namespace quelvo {

using namespace diagnostics_detail;

namespace diagnostics_detail {

void seriesAdd(Series& series, const Json& props) {
  ++series.occurrenceCount;
  bump(series.operations, props.value("operation", ""));
  if (props.contains("error_code") && props["error_code"].is_string()) {
    bump(series.errorCodes, props["error_code"].get<std::string>());
  }
  if (!series.method) series.method = props.value("method", "");
  if (!series.reason && props.contains("reason")) series.reason = props.value("reason", "");
  series.seen.note(scheduler().wallNow());
}

}  // namespace diagnostics_detail

void ClientDiagnostics::flushFailureSeries(bool force) {
  auto& s = st();
  if (!s.series || s.series->occurrenceCount == 0) return;
  const int64_t age = clockMs() - s.series->startedAtMs;
  if (!force && age < kFailureSeriesWindowMs) return;
  Series& series = *s.series;
  Json props;
  props["operation"] = keyOfLargest(series.operations).value_or("");
  props["method"] = series.method.value_or("");
  props["reason"] = series.reason.value_or("");
  if (auto code = keyOfLargest(series.errorCodes)) props["error_code"] = *code;
  props["source"] = "network_series";
  props["ok"] = false;
  props["aggregated"] = true;
  props["occurrence_count"] = series.occurrenceCount;
  props["window_ms"] = age;
  series.seen.addTo(props);
  const DiagnosticRecorder recorder = series.recorder;
  Series restarted;
  restarted.recorderKey = series.recorderKey;
  restarted.recorder = series.recorder;
  restarted.startedAtMs = clockMs();
  s.series = std::move(restarted);
  recordWith("api_request_failed", props, recorder);
}

void ClientDiagnostics::_endFailureSeries() {
  flushFailureSeries(true);
  st().series.reset();
}

}  // namespace quelvo
