#include "services/my_api/client_diagnostics.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/regex.h"
#include "foundation/scrub.h"
#include "foundation/uuid.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "services/my_api/text_limits.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

using Json = nlohmann::ordered_json;

const TaskLocal<bool> kBackgroundWork;
const TaskLocal<std::string> kAttempt;

struct Lifecycle {
  std::optional<std::string> state;
  int64_t pauses = 0;
  int64_t detaches = 0;
};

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

struct Rollup {
  std::string recorderKey, operation, method;
  DiagnosticRecorder recorder;
  std::vector<int64_t> samples;
  int64_t occurrenceCount = 0;
  int64_t maxMs = 0;
  std::optional<WallTime> firstSeenAt;
  WallTime lastSeenAt;
};

struct Series {
  std::string recorderKey;
  DiagnosticRecorder recorder;
  int64_t startedAtMs = 0;
  int64_t occurrenceCount = 0;
  std::vector<std::pair<std::string, int64_t>> operations;
  std::vector<std::pair<std::string, int64_t>> errorCodes;
  std::optional<std::string> method, reason;
  std::optional<WallTime> firstSeenAt;
  WallTime lastSeenAt;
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

State& st() {
  static State s;
  return s;
}

int64_t clockMs() {
  auto& s = st();
  if (!s.clockStart) s.clockStart = scheduler().now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - *s.clockStart).count();
}

int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().wallNow().time_since_epoch())
      .count();
}

void bump(std::vector<std::pair<std::string, int64_t>>& counts, const std::string& key) {
  for (auto& [k, n] : counts) {
    if (k == key) {
      ++n;
      return;
    }
  }
  counts.emplace_back(key, 1);
}

// The most frequent entry; on a tie the one seen first.
std::optional<std::string> mostFrequent(const std::vector<std::pair<std::string, int64_t>>& counts) {
  std::optional<std::string> best;
  int64_t bestN = 0;
  for (const auto& [k, n] : counts) {
    if (n > bestN) {
      best = k;
      bestN = n;
    }
  }
  return best;
}

std::string urlPath(std::string_view url) {
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri) {
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    return path;
  }
  std::string s(url);
  if (auto q = s.find_first_of("?#"); q != std::string::npos) s.resize(q);
  if (auto scheme = s.find("://"); scheme != std::string::npos) {
    auto slash = s.find('/', scheme + 3);
    s = slash == std::string::npos ? std::string("/") : s.substr(slash);
  }
  return s;
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool isTelemetryRequest(const RequestOptions& r) {
  return endsWith(urlPath(r.url), "/events") || r.extra.flag(request_flag::kDiagnosticsSkip);
}

SpanPtr spanOf(const RequestOptions& r) {
  const SpanPtr* s = r.extra.get<SpanPtr>(request_flag::kDiagnosticContext);
  return s ? *s : nullptr;
}

const RequestOptions* requestOfCause(const FailureCause& cause) {
  if (const HttpClientError* e = clientErrorOf(cause)) return e->request().get();
  if (const auto* r = std::get_if<HttpResponse>(&cause)) return r->request.get();
  return nullptr;
}

void ensureLifecycle() {
  if (!st().lifecycle) st().lifecycle = Lifecycle{};
}

Json finishSpan(const Span& span, int64_t now) {
  Json out = span.props;
  const auto& lc = *st().lifecycle;
  out["elapsed_ms"] = now - span.startedAtMs;
  out["lifecycle_at_start"] = span.stateAtStart.value_or("unknown");
  out["lifecycle_at_finish"] = lc.state.value_or("unknown");
  std::string background;
  if (span.stateAtStart == "hidden" || span.stateAtStart == "paused" || lc.pauses != span.pausesAtStart) {
    background = "observed";
  } else if (!span.stateAtStart || span.stateAtStart == "detached" || lc.detaches != span.detachesAtStart) {
    background = "unknown";
  } else {
    background = "not_observed";
  }
  out["background_span"] = background;
  return out;
}

void recordWith(const std::string& name, const Json& props, const DiagnosticRecorder& recorder,
                const std::optional<Json>& finished = std::nullopt) {
  Json merged = ClientDiagnostics::context();
  for (auto it = props.begin(); it != props.end(); ++it) merged[it.key()] = it.value();
  if (finished) {
    for (auto it = finished->begin(); it != finished->end(); ++it) merged[it.key()] = it.value();
  }
  if (!TelemetrySwitches::diagnostics.on()) return;
  if (recorder) {
    recorder(name, merged);
  } else {
    spawn(TrialOfferAnalytics::recordAnywhere(name, merged), "diagnostics record");
  }
}

void removeSpan(const SpanPtr& span) {
  auto& list = st().inFlight;
  list.erase(std::remove(list.begin(), list.end(), span), list.end());
}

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
  auto it = std::find_if(s.rollup.begin(), s.rollup.end(), [&](const auto& e) { return e.first == key; });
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
  const WallTime now = scheduler().wallNow();
  if (!r.firstSeenAt) r.firstSeenAt = now;
  r.lastSeenAt = now;
}

void seriesAdd(Series& series, const Json& props) {
  ++series.occurrenceCount;
  bump(series.operations, props.value("operation", ""));
  if (props.contains("error_code") && props["error_code"].is_string()) {
    bump(series.errorCodes, props["error_code"].get<std::string>());
  }
  if (!series.method) series.method = props.value("method", "");
  if (!series.reason && props.contains("reason")) series.reason = props.value("reason", "");
  const WallTime now = scheduler().wallNow();
  if (!series.firstSeenAt) series.firstSeenAt = now;
  series.lastSeenAt = now;
}

void afterRequest() {
  ClientDiagnostics::_sweepInFlight();
  ClientDiagnostics::flushRequestRollup();
}

const Regex& urlPattern() {
  static const Regex r = *Regex::compile(R"(https?://[^\s<>]+)");
  return r;
}
const Regex& ipv4Pattern() {
  static const Regex r = *Regex::compile(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)");
  return r;
}
const Regex& codePattern() {
  static const Regex r = *Regex::compile(R"(^[a-zA-Z0-9_.-]{1,100}$)");
  return r;
}

constexpr std::string_view kKnownWords[] = {
    "api", "account", "auth", "login", "register", "logout", "refresh", "token", "apple", "google",
    "oauth", "orders", "create", "events", "subscriptions", "recurring", "trial", "cancel", "resume",
    "services", "active", "suspended", "history", "payments", "verify", "sessions", "devices",
    "invoices", "pricing", "packages", "locations", "catalog", "vpn", "config", "configs", "settings",
    "notifications", "push", "announcements", "support", "tickets", "oskel", "assistant", "autofix",
    "split", "intent", "rules", "protocols", "ports", "referral", "bonus", "slots", "renew", "restart",
    "reinstall", "share", "invite", "accept", "decline", "password", "reset", "forgot", "email",
    "confirm", "link", "speed-check", "lease", "start", "finish", "feedback", "checkout",
    "measurement-requests"};

void handOverCommon() {
  ClientDiagnostics::_sweepInFlight(true);
  ClientDiagnostics::flushRequestRollup(true);
  ClientDiagnostics::flushFailureSeries(true);
  ClientDiagnostics::flushInteractionCounts();
}

}  // namespace

void ClientDiagnostics::install() {
  auto& h = MyAPI::hooks().diagnostics;
  h.currentAttemptId = [] { return attemptId(); };
  h.requestStarted = [](const RequestPtr& r) { requestStarted(r); };
  h.requestFinished = [](const RequestPtr& r, const HttpResponse* response, const HttpClientError* error) {
    requestFinished(r, response, error);
  };
  h.deferAuthRetry = [](const RequestPtr& r) { deferAuthRetry(r); };
  h.attemptFailed = [](const RequestPtr& r, const HttpClientError& e, const std::string& origin) {
    attemptFailed(r, e, origin);
  };
  h.networkFailureReported = [](const FailureCause& c) { return networkFailureReported(c); };
  h.recordAppError = [](const nlohmann::json& props, const FailureCause& c) { recordAppError(props, c); };
  h.safeText = [](std::string_view t, size_t max) { return text(t, max); };
}

void ClientDiagnostics::resetForTest() {
  State& s = st();
  s = State();
}

DiagnosticsObservers& ClientDiagnostics::observers() { return st().observers; }

const std::string& ClientDiagnostics::sessionId() { return st().sessionId; }

ClientDiagnostics::Props ClientDiagnostics::context() {
  Json c;
  c["session_id"] = st().sessionId;
  if (st().screen) c["screen"] = text(*st().screen, 120);
  if (auto a = attemptId()) c["attempt_id"] = *a;
  return c;
}

std::string ClientDiagnostics::text(std::string_view value, size_t limit) {
  std::string out = scrubText(value);
  out = urlPattern().replace(out, "<url>");
  out = ipv4Pattern().replace(out, "<ip>");
  return cutToChars(out, limit);
}

std::string ClientDiagnostics::endpoint(std::string_view uri) {
  const std::string path = urlPath(uri);
  std::string out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string_view segment = std::string_view(path).substr(at, slash - at);
    if (!segment.empty()) {
      const bool known = std::find(std::begin(kKnownWords), std::end(kKnownWords), segment) != std::end(kKnownWords);
      out += "/";
      out += known ? std::string(segment) : std::string(":param");
    }
    at = slash + 1;
  }
  return out.empty() ? "/" : out;
}

std::optional<std::string> ClientDiagnostics::attemptId() { return kAttempt.get(); }
bool ClientDiagnostics::inBackgroundWork() { return kBackgroundWork.get().value_or(false); }
ContextScope ClientDiagnostics::backgroundScope() { return kBackgroundWork.bind(true); }
ContextScope ClientDiagnostics::attemptScope(std::string id) { return kAttempt.bind(std::move(id)); }

void ClientDiagnostics::record(const std::string& name, Props props, const RequestPtr& request) {
  SpanPtr span = request ? spanOf(*request) : nullptr;
  recordWith(name, props, span ? span->recorder : DiagnosticRecorder{}, span ? span->finished : std::nullopt);
}

void ClientDiagnostics::setScreen(const std::string& name) {
  if (st().screen == name) return;
  flushInteractionCounts();
  st().screen = name;
}

const std::optional<std::string>& ClientDiagnostics::screen() { return st().screen; }

void ClientDiagnostics::recordInteraction(Props props) {
  const int64_t now = wallMs();
  if (st().perSecond.take(now) && st().perHour.take(now)) {
    record("ui_interaction", std::move(props));
    return;
  }
  auto textOf = [&](const char* key) {
    return props.contains(key) && props[key].is_string() ? props[key].get<std::string>() : std::string("unknown");
  };
  countInteraction(textOf("kind"), textOf("action"));
}

void ClientDiagnostics::countInteraction(const std::string& kind, const std::string& action) {
  std::string key = kind;
  key += '\0';
  key += action;
  bump(st().interactionCounts, key);
}

void ClientDiagnostics::flushInteractionCounts() {
  auto counts = std::move(st().interactionCounts);
  st().interactionCounts.clear();
  for (const auto& [key, n] : counts) {
    const size_t sep = key.find('\0');
    Json props;
    props["screen"] = text(st().screen.value_or(""), 120);
    props["kind"] = key.substr(0, sep);
    props["action"] = key.substr(sep + 1);
    props["aggregated"] = true;
    props["occurrence_count"] = n;
    record("ui_interaction", props);
  }
}

void ClientDiagnostics::installLifecycleTracking(std::optional<std::string> initialState) {
  if (st().lifecycle) return;
  st().lifecycle = Lifecycle{std::move(initialState), 0, 0};
}

void ClientDiagnostics::lifecycleChanged(const std::string& state) {
  ensureLifecycle();
  auto& lc = *st().lifecycle;
  lc.state = state;
  if (state == "hidden" || state == "paused") ++lc.pauses;
  if (state == "detached") ++lc.detaches;
  if (state == "hidden" || state == "paused" || state == "detached") _leavingScreen();
}

void ClientDiagnostics::requestStarted(const RequestPtr& request) {
  if (!request || isTelemetryRequest(*request) || spanOf(*request)) return;
  ensureLifecycle();
  auto span = std::make_shared<Span>();
  span->props["request_id"] = request->extra.text(request_flag::kDiagnosticRequestId);
  if (const auto* a = request->extra.get<std::string>(request_flag::kDiagnosticAttemptId)) {
    span->props["attempt_id"] = *a;
  } else {
    span->props["attempt_id"] = nullptr;
  }
  span->props["operation"] = endpoint(request->url);
  span->props["method"] = request->method;
  span->startedAtMs = clockMs();
  const auto& lc = *st().lifecycle;
  span->stateAtStart = lc.state;
  span->pausesAtStart = lc.pauses;
  span->detachesAtStart = lc.detaches;
  span->recorder = TrialOfferAnalytics::captureDiagnosticRecorder();
  span->recorderKey = TrialOfferAnalytics::diagnosticRecorderScope();
  span->background = inBackgroundWork() || request->extra.flag(request_flag::kDiagnosticsBackground);
  request->extra.set(request_flag::kDiagnosticContext, span);
  auto& list = st().inFlight;
  if (list.size() >= kMaxOpenSpans) list.erase(list.begin());
  list.push_back(span);
  afterRequest();
}

void ClientDiagnostics::requestFinished(const RequestPtr& request, const HttpResponse* response,
                                        const HttpClientError* error) {
  // The pipeline has already let the backoff observe the outcome.
  if (!request || isTelemetryRequest(*request)) return;
  const HttpResponse* answered = response ? response : (error && error->response() ? &*error->response() : nullptr);
  std::optional<int> status;
  if (answered) status = answered->status;
  const nlohmann::json& body = answered ? answered->data() : nlohmann::json::object();
  const bool bodyError = body.is_object() && body.contains("status") && body["status"] == "error";
  const bool failed = error || bodyError || (status && *status >= 400);
  SpanPtr span = spanOf(*request);
  if (span && span->finished) return;
  ensureLifecycle();

  auto& obs = st().observers;
  if (obs.observeApi && !(status == 404 && endsWith(urlPath(request->url), "/measurement-requests"))) {
    obs.observeApi(!failed);
  }
  const auto& originHook = MyAPI::hooks().endpoint.originClass;
  const std::string origin = originHook ? originHook(request->url) : std::string("other");
  std::string failover = request->extra.text(request_flag::kDiagnosticFailover);
  if (failover.empty()) failover = "none";
  if (obs.observeDns) obs.observeDns(error, failover, origin);

  Json props;
  if (span) {
    props = finishSpan(*span, clockMs());
  } else {
    props["request_id"] = request->extra.text(request_flag::kDiagnosticRequestId);
    props["operation"] = endpoint(request->url);
    props["method"] = request->method;
    props["background_span"] = "unknown";
  }
  props["api_origin"] = origin;
  props["api_failover"] = failover;
  if (const auto* fo = request->extra.get<std::string>(request_flag::kDiagnosticFailedOrigin)) {
    props["api_failed_origin"] = *fo;
  }
  props["ok"] = !failed;
  if (status) props["http_status"] = *status;
  if (error) props["reason"] = std::string(httpErrorKindName(error->kind()));
  if (body.is_object() && body.contains("code") && body["code"].is_string() &&
      codePattern().matches(body["code"].get<std::string>())) {
    props["error_code"] = body["code"].get<std::string>();
  } else if (error) {
    if (auto code = ApiBackoff::networkErrorCode(*error)) props["error_code"] = *code;
  }
  if (span) {
    span->finished = props;
    removeSpan(span);
  }

  auto& s = st();
  if (status) {
    _endFailureSeries();
  } else if (error && isTransportFailure(*error) && span && span->background) {
    if (s.series && s.series->recorderKey == span->recorderKey) {
      seriesAdd(*s.series, props);
      flushFailureSeries();
      afterRequest();
      return;
    }
    _endFailureSeries();
    Series next;
    next.recorderKey = span->recorderKey;
    next.recorder = span->recorder;
    next.startedAtMs = clockMs();
    s.series = std::move(next);
  }

  const int64_t elapsed = props.value("elapsed_ms", int64_t{0});
  if (!failed && span && span->background && !span->reportedInFlight && failover == "none" &&
      elapsed <= kRollupMaxElapsedMs) {
    addToRollup(*span, elapsed);
  } else {
    recordWith(failed ? "api_request_failed" : "api_request_finished", props,
               span ? span->recorder : DiagnosticRecorder{}, span ? span->finished : std::nullopt);
  }
  afterRequest();
}

void ClientDiagnostics::attemptFailed(const RequestPtr& request, const HttpClientError& error,
                                      const std::string& failedOrigin) {
  if (!request) return;
  request->extra.set(request_flag::kDiagnosticFailover, std::string("switched"));
  request->extra.set(request_flag::kDiagnosticFailedOrigin, failedOrigin);
  if (isTelemetryRequest(*request)) return;
  if (st().observers.observeDns) st().observers.observeDns(&error, "switched", failedOrigin);
}

void ClientDiagnostics::deferAuthRetry(const RequestPtr& request) {
  if (!request) return;
  if (SpanPtr span = spanOf(*request)) removeSpan(span);
}

std::optional<ClientDiagnostics::Props> ClientDiagnostics::forFailure(const FailureCause& cause) {
  const RequestOptions* request = requestOfCause(cause);
  if (!request) return std::nullopt;
  SpanPtr span = spanOf(*request);
  if (!span) return std::nullopt;
  ensureLifecycle();
  if (!span->finished) span->finished = finishSpan(*span, clockMs());
  return span->finished;
}

bool ClientDiagnostics::networkFailureReported(const FailureCause& cause) {
  const HttpClientError* e = clientErrorOf(cause);
  if (!e || !isTransportFailure(*e) || !e->request()) return false;
  SpanPtr span = spanOf(*e->request());
  return span && span->finished;
}

void ClientDiagnostics::recordAppError(const nlohmann::json& props, const FailureCause& cause) {
  const auto finished = forFailure(cause);
  const RequestOptions* request = requestOfCause(cause);
  SpanPtr span = request ? spanOf(*request) : nullptr;
  recordWith("app_error", Json(props), span ? span->recorder : DiagnosticRecorder{}, finished);
}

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
    props["first_seen_at"] = isoUtc(r.firstSeenAt.value_or(r.lastSeenAt));
    props["last_seen_at"] = isoUtc(r.lastSeenAt);
    recordWith("api_request_finished", props, r.recorder);
  }
}

void ClientDiagnostics::flushFailureSeries(bool force) {
  auto& s = st();
  if (!s.series || s.series->occurrenceCount == 0) return;
  const int64_t age = clockMs() - s.series->startedAtMs;
  if (!force && age < kFailureSeriesWindowMs) return;
  Series& series = *s.series;
  Json props;
  props["operation"] = mostFrequent(series.operations).value_or("");
  props["method"] = series.method.value_or("");
  props["reason"] = series.reason.value_or("");
  if (auto code = mostFrequent(series.errorCodes)) props["error_code"] = *code;
  props["source"] = "network_series";
  props["ok"] = false;
  props["aggregated"] = true;
  props["occurrence_count"] = series.occurrenceCount;
  props["window_ms"] = age;
  props["first_seen_at"] = isoUtc(series.firstSeenAt.value_or(series.lastSeenAt));
  props["last_seen_at"] = isoUtc(series.lastSeenAt);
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

Task<void> ClientDiagnostics::handOverBeforeExit() {
  handOverCommon();
  { auto pending_ = TrialOfferAnalytics::flushNow(std::chrono::seconds(2)); co_await pending_; }
}

Task<void> ClientDiagnostics::handOverBeforeAccountChange(Duration timeout) {
  handOverCommon();
  { auto pending_ = TrialOfferAnalytics::flushNow(timeout); co_await pending_; }
}

void ClientDiagnostics::_leavingScreen() {
  handOverCommon();
  spawn(TrialOfferAnalytics::flushNow(), "diagnostics leaving screen");
}

}  // namespace quelvo
