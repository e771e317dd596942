#pragma once
// The state ClientDiagnostics' files share; nothing outside them includes it.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/uuid.h"
#include "services/my_api/client_diagnostics.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo::diagnostics_detail {

using Json = nlohmann::ordered_json;

using Lifecycle = DiagnosticsLifecycle;

struct Span {
  Json props;
  int64_t startedAtMs = 0;
  int64_t pausesAtStart = 0;
  int64_t detachesAtStart = 0;
  std::optional<std::string> stateAtStart;
  DiagnosticRecorder recorder;
  std::string recorderKey;
  bool background = false;
  bool reportedInFlight = false;
  std::optional<Json> finished;
};
using SpanPtr = std::shared_ptr<Span>;

// When the events folded into one were first and last seen.
struct SeenTimes {
  std::optional<WallTime> first;
  WallTime last;

  void note(WallTime now);
  // "first_seen_at" (the last time when none was noted first) and "last_seen_at", in ISO form.
  void addTo(Json& props) const;
};

struct Rollup {
  std::string recorderKey, operation, method;
  DiagnosticRecorder recorder;
  std::vector<int64_t> samples;
  int64_t occurrenceCount = 0;
  int64_t maxMs = 0;
  SeenTimes seen;
};

struct Series {
  std::string recorderKey;
  DiagnosticRecorder recorder;
  int64_t startedAtMs = 0;
  int64_t occurrenceCount = 0;
  std::vector<std::pair<std::string, int64_t>> operations;
  std::vector<std::pair<std::string, int64_t>> errorCodes;
  std::optional<std::string> method, reason;
  SeenTimes seen;
};

struct State {
  std::string sessionId = uuidV4();
  std::optional<MonoTime> clockStart;
  std::optional<std::string> screen;
  std::optional<Lifecycle> lifecycle;
  std::vector<SpanPtr> inFlight;
  std::vector<std::pair<std::string, Rollup>> rollup;
  std::optional<int64_t> rollupStartedAt;
  std::optional<Series> series;
  std::vector<std::pair<std::string, int64_t>> interactionCounts;
  RateWindow perSecond{20, 1000};
  RateWindow perHour{5000, 3'600'000};
  DiagnosticsObservers observers;
};

State& st();
// Milliseconds on the monotonic clock since the first reading.
int64_t clockMs();
void bump(std::vector<std::pair<std::string, int64_t>>& counts, const std::string& key);
std::string urlPath(std::string_view url);
void ensureLifecycle();
// Records with the context, the properties and the finished span's, through `recorder` if any.
void recordWith(const std::string& name, const Json& props, const DiagnosticRecorder& recorder,
                const std::optional<Json>& finished = std::nullopt);
SpanPtr spanOf(const RequestOptions& r);
void addToRollup(const Span& span, int64_t elapsed);
void seriesAdd(Series& series, const Json& props);

}  // namespace quelvo::diagnostics_detail
