// Roll-ups: fast successful background requests, folded per operation into ten-minute windows.
#include <algorithm>

#include "foundation/json_util.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/client_diagnostics_state.h"

namespace quelvo {

using namespace diagnostics_detail;

namespace diagnostics_detail {

void addToRollup(const Span& span, int64_t elapsed) {
  auto& s = st();
  const std::string method = span.props.value("method", "");
  const std::string operation = span.props.value("operation", "");
  std::string key = span.recorderKey;
  key += '\0';
  key += operation;
  key += '\0';
  key += method;
  if (!s.rollup.empty() && s.rollup.front().second.recorderKey != span.recorderKey) {
    ClientDiagnostics::flushRequestRollup(true);  // a window never mixes two accounts
  }
  if (!s.rollupStartedAt) s.rollupStartedAt = clockMs();
  auto it =
      std::find_if(s.rollup.begin(), s.rollup.end(), [&](const auto& e) { return e.first == key; });
  if (it == s.rollup.end()) {
    Rollup r;
    r.recorderKey = span.recorderKey;
    r.operation = operation;
    r.method = method;
    r.recorder = span.recorder;
    s.rollup.emplace_back(key, std::move(r));
    it = s.rollup.end() - 1;
  }
  Rollup& r = it->second;
  ++r.occurrenceCount;
  r.maxMs = std::max(r.maxMs, elapsed);
  if (r.samples.size() < kMaxRollupSamples) r.samples.push_back(elapsed);
  r.seen.note(scheduler().wallNow());
}

}  // namespace diagnostics_detail

void ClientDiagnostics::flushRequestRollup(bool force) {
  auto& s = st();
  if (s.rollup.empty() || !s.rollupStartedAt) return;
  const int64_t age = clockMs() - *s.rollupStartedAt;
  if (!force && age < kRollupWindowMs) return;
  auto entries = std::move(s.rollup);
  s.rollup.clear();
  s.rollupStartedAt.reset();
  for (auto& [key, r] : entries) {
    std::sort(r.samples.begin(), r.samples.end());
    const int64_t median = r.samples.empty() ? 0 : r.samples[(r.samples.size() - 1) / 2];
    Json props;
    props["operation"] = r.operation;
    props["method"] = r.method;
    props["ok"] = true;
    props["aggregated"] = true;
    props["occurrence_count"] = r.occurrenceCount;
    props["elapsed_ms"] = median;
    props["elapsed_p50_ms"] = median;
    props["elapsed_max_ms"] = r.maxMs;
    props["window_ms"] = age;
    r.seen.addTo(props);
    recordWith("api_request_finished", props, r.recorder);
  }
}

}  // namespace quelvo
