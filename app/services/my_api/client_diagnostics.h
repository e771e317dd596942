#pragma once
// ClientDiagnostics: turns the application's own API traffic into telemetry. One span per request
// (duration, outcome, API base, fail-over, life-cycle around it, a short code for network
// failures); fast successful background requests rolled up per operation into ten-minute windows;
// repeated background transport failures folded into one series per half hour; requests that hang
// reported once while in flight. Also the context of every event (session id, screen, attempt id),
// per-screen interaction counts and the hand-overs before exit, before an account change and when
// the application leaves the screen. install() plugs it into MyAPI::hooks().diagnostics.
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/context.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/failure_cause.h"
#include "services/my_api/http/request_options.h"

namespace quelvo {

class HttpClientError;
struct HttpResponse;

inline constexpr size_t kMaxOpenSpans = 256;
inline constexpr size_t kMaxRollupSamples = 512;
inline constexpr int64_t kInFlightReportMs = 10'000;
inline constexpr int64_t kRollupWindowMs = 600'000;
inline constexpr int64_t kRollupMaxElapsedMs = 3'000;
inline constexpr int64_t kFailureSeriesWindowMs = 1'800'000;

// The request flags of this module (private, never sent).
namespace request_flag {
inline constexpr const char* kDiagnosticContext = "diagnostic_context";
inline constexpr const char* kDiagnosticsSkip = "diagnostics_skip";
inline constexpr const char* kDiagnosticsBackground = "diagnostics_background";
}  // namespace request_flag

// Neighbours fed by finished requests (empty: not installed).
struct DiagnosticsObservers {
  // The start timing: did the request succeed.
  std::function<void(bool ok)> observeApi;
  // The host-lookup failure report: the error (none on success), the fail-over mark, the origin.
  std::function<void(const HttpClientError* error, const std::string& failover,
                     const std::string& origin)>
      observeDns;
  // Each hand-over as the window leaves the screen.
  std::function<void()> observeLeavingScreen;
  // Properties of a live trial attempt for the named event, merged after the context.
  std::function<nlohmann::ordered_json(std::string_view name)> correlation;
  // Every recorded event with its merged properties, before the diagnostics switch is asked.
  std::function<void(std::string_view name, const nlohmann::ordered_json& props)> observeEvent;
};

// The request life-cycle tracker's record.
struct DiagnosticsLifecycle {
  std::optional<std::string> state;
  int64_t pauses = 0;
  int64_t detaches = 0;
};

class ClientDiagnostics {
 public:
  using Props = nlohmann::ordered_json;

  // Installs the MyAPI diagnostics hooks (again after MyAPI::resetForTest).
  static void install();
  static void resetForTest();
  static DiagnosticsObservers& observers();

  static const std::string& sessionId();
  // "session_id", "screen" and, inside an attempt, "attempt_id".
  static Props context();
  // Scrubbed, URLs as "<url>", IPv4 addresses as "<ip>", cut to `limit` characters.
  static std::string text(std::string_view value, size_t limit = 1000);
  // The URL's path with every segment that is not a known word replaced by ":param".
  static std::string endpoint(std::string_view uri);
  static std::optional<std::string> attemptId();
  static bool inBackgroundWork();

  // Records an event with the context (through the request's recorder when it has a span).
  static void record(const std::string& name, Props props, const RequestPtr& request = nullptr);

  // ---- screens and interactions ----
  static void setScreen(const std::string& name);
  static const std::optional<std::string>& screen();
  static void recordInteraction(Props props);
  static void countInteraction(const std::string& kind, const std::string& action);
  static void flushInteractionCounts();

  // ---- background work and attempts: markers for every request started inside ----
  [[nodiscard]] static ContextScope backgroundScope();
  [[nodiscard]] static ContextScope attemptScope(std::string attemptId);
  // The task inherits the marker; the callable (a coroutine lambda's captures) lives until it ends.
  template <class F>
  static auto background(F&& action) {
    auto scope = backgroundScope();
    return startOwned(std::forward<F>(action));
  }
  template <class F>
  static auto attempt(F&& action, std::string id) {
    auto scope = attemptScope(std::move(id));
    return startOwned(std::forward<F>(action));
  }

  // ---- life cycle ("resumed", "inactive", "hidden", "paused", "detached") ----
  // Creates the tracker once and subscribes it to the application's life cycle; the initial
  // state is the application's unless given.
  static void installLifecycleTracking(std::optional<std::string> initialState = std::nullopt);
  static void lifecycleChanged(const std::string& state);
  static DiagnosticsLifecycle lifecycle();

  // ---- the pipeline's entries ----
  // Telemetry requests ("/events", or flagged "diagnostics_skip") are never diagnosed: they would
  // report themselves.
  static bool _telemetry(const RequestOptions& request);
  static void requestStarted(const RequestPtr& request);
  static void requestFinished(const RequestPtr& request, const HttpResponse* response,
                              const HttpClientError* error);
  static void attemptFailed(const RequestPtr& request, const HttpClientError& error,
                            const std::string& failedOrigin);
  static void deferAuthRetry(const RequestPtr& request);
  static bool networkFailureReported(const FailureCause& cause);
  // The finished span properties of a failure's cause (finished now if still open).
  static std::optional<Props> forFailure(const FailureCause& cause);
  static void recordAppError(const nlohmann::json& props, const FailureCause& cause);

  // ---- aggregation ----
  static void flushRequestRollup(bool force = false);
  static void flushFailureSeries(bool force = false);
  static void _sweepInFlight(bool all = false);
  static void _endFailureSeries();
  static size_t openSpanCount();

  // ---- hand-overs ----
  static Task<void> handOverBeforeExit();
  static Task<void> handOverBeforeAccountChange(Duration timeout = std::chrono::seconds(3));
  static void _leavingScreen();
};

}  // namespace quelvo
