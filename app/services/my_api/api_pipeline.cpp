#include "services/my_api/api_pipeline.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "foundation/scheduler.h"
#include "localization/text_case.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

// Numbers every send of a request (replays included) so each send is finished once.
constexpr const char* kSendSequence = "quelvo_send_sequence";
constexpr const char* kFinishedSequence = "quelvo_finished_sequence";

bool wasHeld(const RequestOptions& request) {
  return request.extra.flag(request_flag::kReconnectHoldHeld);
}

bool authRetryDeferred(const RequestOptions& request, int status) {
  return status == 401 && (request.extra.flag(request_flag::kAuthRetryable) ||
                           request.extra.flag(request_flag::kAnonymousCatalog));
}

void observeDate(const HttpHeaders& headers) {
  const auto& hook = MyAPI::hooks().clocks.observeHttpDateHeader;
  if (!hook) return;
  if (auto date = headers.get("date")) hook(*date, headers.get("age"));
}

bool replayable(const RequestOptions& request, const HttpClientError& error) {
  const std::string method = upperAscii(request.method);
  return method == "GET" || method == "HEAD" || method == "OPTIONS" ||
         request.extra.flag(request_flag::kIdempotentRetry) || isConnectionStageFailure(error);
}

void startDiagnostics(const RequestPtr& request) {
  auto& diagnostics = MyAPI::hooks().diagnostics;
  int64_t seq = 0;
  if (const auto* s = request->extra.get<int64_t>(kSendSequence)) seq = *s;
  request->extra.set(kSendSequence, seq + 1);
  if (request->extra.has(request_flag::kDiagnosticRequestId)) return;  // a replay keeps its span
  if (ClientDiagnostics::_telemetry(*request)) return;  // no request ids on telemetry
  char* uuid = g_uuid_string_random();
  const std::string id = uuid;
  g_free(uuid);
  request->extra.set(request_flag::kDiagnosticRequestId, id);
  request->headers.set("X-Client-Request-ID", id);
  if (diagnostics.currentAttemptId) {
    if (auto attempt = diagnostics.currentAttemptId(); attempt && !attempt->empty()) {
      request->extra.set(request_flag::kDiagnosticAttemptId, *attempt);
      request->headers.set("X-Client-Attempt-ID", *attempt);
    }
  }
  if (diagnostics.requestStarted) diagnostics.requestStarted(request);
}

Task<HttpResponse> replay(RequestPtr request) {
  try {
    co_return co_await MyAPI::_client().fetch(request);
  } catch (const HttpClientError& e) {
    finishClientError(e);
    throw;
  }
}

}  // namespace

HttpClientError supersededRequestError(const RequestPtr& request) {
  const bool inbox = !MyAPI::_inboxRequestIsCurrent(*request);
  const std::string_view cause = inbox ? kInboxAccountChangedCause : kAccountRequestSupersededCause;
  return HttpClientError(HttpErrorKind::cancel, request, ErrorCause::text(std::string(cause)),
                         "The request's account is no longer current");
}

void finishApiRequest(const RequestPtr& request, const HttpResponse* response,
                      const HttpClientError* error) {
  const int64_t* seq = request->extra.get<int64_t>(kSendSequence);
  const int64_t* done = request->extra.get<int64_t>(kFinishedSequence);
  if (seq && done && *seq == *done) return;
  if (seq) request->extra.set(kFinishedSequence, *seq);
  if (!wasHeld(*request)) ApiBackoff::instance().observe(error);
  const auto& hook = MyAPI::hooks().diagnostics.requestFinished;
  if (hook) hook(request, response, error);
}

void finishClientError(const HttpClientError& error) {
  const RequestPtr& request = error.request();
  if (error.response()) observeDate(error.response()->headers);
  if (!request || !MyAPI::_accountRequestIsCurrent(*request)) return;
  if (error.response() && authRetryDeferred(*request, error.response()->status)) {
    const auto& defer = MyAPI::hooks().diagnostics.deferAuthRetry;
    if (defer) defer(request);
    return;
  }
  finishApiRequest(request, nullptr, &error);
}

Task<void> ApiPipelineInterceptor::onRequest(RequestPtr request) {
  if (const auto& gate = MyAPI::hooks().hold.gate) co_await gate(request->url);
  if (!MyAPI::_accountRequestIsCurrent(*request)) throw supersededRequestError(request);
  startDiagnostics(request);

  const auto& endpoint = MyAPI::hooks().endpoint;
  std::optional<std::string> matched;
  if (endpoint.matchingBase) matched = endpoint.matchingBase(request->url);
  if (matched) {
    request->followRedirects = false;
    if (!request->extra.flag(request_flag::kEndpointRetried) && endpoint.ready) {
      const std::string base = co_await endpoint.ready();
      const auto& replace = MyAPI::hooks().endpoint.replaceBase;
      if (replace && base != *matched) request->url = replace(request->url, *matched, base);
    }
  }
  if (!MyAPI::_accountRequestIsCurrent(*request)) throw supersededRequestError(request);
  request->extra.set(request_flag::kSpeedDateRequestClock, scheduler().now());
}

Task<HttpResponse> ApiPipelineInterceptor::onResponse(HttpResponse response) {
  const RequestPtr request = response.request;
  if (!MyAPI::_accountRequestIsCurrent(*request)) {
    const auto& refreshGuard = MyAPI::hooks().session.issuedRefreshSuccessIsCurrent;
    if (!(refreshGuard && refreshGuard(response))) throw supersededRequestError(request);
  }
  if (authRetryDeferred(*request, response.status)) {
    if (const auto& defer = MyAPI::hooks().diagnostics.deferAuthRetry) defer(request);
  } else {
    finishApiRequest(request, &response, nullptr);
  }
  observeDate(response.headers);
  const auto& speed = MyAPI::hooks().clocks.observeSpeedClock;
  const auto* started = request->extra.get<MonoTime>(request_flag::kSpeedDateRequestClock);
  if (speed && started && upperAscii(request->method) == "GET") {
    SpeedClockSample sample;
    sample.age = response.headers.get("age");
    sample.date = response.headers.get("date");
    sample.currentBase = MyAPI::currentBase();
    if (const auto& match = MyAPI::hooks().endpoint.matchingBase)
      sample.matchedBase = match(request->url);
    sample.elapsed = std::chrono::duration_cast<HttpDuration>(scheduler().now() - *started);
    sample.status = response.status;
    sample.url = request->url;
    speed(sample);
  }
  co_return response;
}

Task<HttpResponse> ApiPipelineInterceptor::onError(HttpClientError error) {
  const RequestPtr request = error.request();
  if (!request || !MyAPI::_accountRequestIsCurrent(*request)) throw error;

  // Hold path: a request that met a reconnect hold never switches the base.
  if (wasHeld(*request) && MyAPI::_looksUnreachable(error)) {
    const auto& hold = MyAPI::hooks().hold;
    const bool ownerZone = hold.inOwnerZone && hold.inOwnerZone();
    if (!request->extra.flag(request_flag::kReconnectHoldRetry) &&
        isConnectionStageFailure(error) && !ownerZone) {
      if (hold.whenReleased) co_await hold.whenReleased();
      if (!MyAPI::_accountRequestIsCurrent(*request)) throw error;
      request->extra.setFlag(request_flag::kReconnectHoldRetry);
      request->extra.erase(request_flag::kReconnectHoldHeld);
      co_return co_await replay(request);
    }
    finishClientError(error);
    throw error;
  }

  // Fail-over path.
  const auto& endpoint = MyAPI::hooks().endpoint;
  std::optional<std::string> matched;
  if (endpoint.matchingBase && !request->extra.flag(request_flag::kEndpointRetried)) {
    matched = endpoint.matchingBase(request->url);
  }
  if (matched && endpoint.switchAfterFailure && MyAPI::_looksUnreachable(error)) {
    const std::string origin = endpoint.originClass ? endpoint.originClass(request->url) : "other";
    request->extra.set(request_flag::kDiagnosticFailedOrigin, origin);
    const std::optional<std::string> next =
        co_await MyAPI::hooks().endpoint.switchAfterFailure(*matched);
    if (!MyAPI::_accountRequestIsCurrent(*request)) throw error;
    if (!next) {
      request->extra.set(request_flag::kDiagnosticFailover, std::string("no_candidate"));
      finishClientError(error);
      throw error;
    }
    if (!replayable(*request, error)) {
      request->extra.set(request_flag::kDiagnosticFailover, std::string("not_replayable"));
      finishClientError(error);
      throw error;
    }
    if (const auto& failed = MyAPI::hooks().diagnostics.attemptFailed)
      failed(request, error, origin);
    const auto& replace = MyAPI::hooks().endpoint.replaceBase;
    if (replace) request->url = replace(request->url, *matched, *next);
    request->extra.setFlag(request_flag::kEndpointRetried);
    co_return co_await replay(request);
  }

  finishClientError(error);
  throw error;
}

}  // namespace quelvo
