// Spans: one per request, from the pipeline's start to its finish, and the failures they explain.
#include <algorithm>

#include "foundation/regex.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/client_diagnostics_state.h"
#include "services/my_api/my_api.h"

namespace quelvo {

using namespace diagnostics_detail;

namespace diagnostics_detail {

SpanPtr spanOf(const RequestOptions& r) {
  const SpanPtr* s = r.extra.get<SpanPtr>(request_flag::kDiagnosticContext);
  return s ? *s : nullptr;
}

}  // namespace diagnostics_detail

namespace {

const RequestOptions* requestOfCause(const FailureCause& cause) {
  if (const HttpClientError* e = clientErrorOf(cause)) return e->request().get();
  if (const auto* r = std::get_if<HttpResponse>(&cause)) return r->request.get();
  return nullptr;
}

Json finishSpan(const Span& span, int64_t now) {
  Json out = span.props;
  const auto& lc = *st().lifecycle;
  out["elapsed_ms"] = now - span.startedAtMs;
  out["lifecycle_at_start"] = span.stateAtStart.value_or("unknown");
  out["lifecycle_at_finish"] = lc.state.value_or("unknown");
  std::string background;
  if (span.stateAtStart == "hidden" || span.stateAtStart == "paused" ||
      lc.pauses != span.pausesAtStart) {
    background = "observed";
  } else if (!span.stateAtStart || span.stateAtStart == "detached" ||
             lc.detaches != span.detachesAtStart) {
    background = "unknown";
  } else {
    background = "not_observed";
  }
  out["background_span"] = background;
  return out;
}

void removeSpan(const SpanPtr& span) {
  auto& list = st().inFlight;
  list.erase(std::remove(list.begin(), list.end(), span), list.end());
}

void afterRequest() {
  ClientDiagnostics::_sweepInFlight();
  ClientDiagnostics::flushRequestRollup();
}

const Regex& codePattern() {
  static const Regex r = *Regex::compile(R"(^[a-zA-Z0-9_.-]{1,100}$)");
  return r;
}

}  // namespace

bool ClientDiagnostics::_telemetry(const RequestOptions& request) {
  return urlPath(request.url).ends_with("/events") ||
         request.extra.flag(request_flag::kDiagnosticsSkip);
}

void ClientDiagnostics::requestStarted(const RequestPtr& request) {
  if (!request || _telemetry(*request) || spanOf(*request)) return;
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
  span->background =
      inBackgroundWork() || request->extra.flag(request_flag::kDiagnosticsBackground);
  request->extra.set(request_flag::kDiagnosticContext, span);
  auto& list = st().inFlight;
  if (list.size() >= kMaxOpenSpans) list.erase(list.begin());
  list.push_back(span);
  afterRequest();
}

void ClientDiagnostics::requestFinished(const RequestPtr& request, const HttpResponse* response,
                                        const HttpClientError* error) {
  // The pipeline has already let the backoff observe the outcome.
  if (!request || _telemetry(*request)) return;
  const HttpResponse* answered =
      response ? response : (error && error->response() ? &*error->response() : nullptr);
  std::optional<int> status;
  if (answered) status = answered->status;
  // A reference to the answer's own body: a copy of a services list of thousands costs more than
  // the rest of the request's bookkeeping.
  static const nlohmann::json kNoBody = nlohmann::json::object();
  const nlohmann::json& body = answered ? answered->data() : kNoBody;
  const bool bodyError = body.is_object() && body.contains("status") && body["status"] == "error";
  const bool failed = error || bodyError || (status && *status >= 400);
  SpanPtr span = spanOf(*request);
  if (span && span->finished) return;
  ensureLifecycle();

  auto& obs = st().observers;
  if (obs.observeApi &&
      !(status == 404 && urlPath(request->url).ends_with("/measurement-requests"))) {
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
  if (_telemetry(*request)) return;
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

}  // namespace quelvo
