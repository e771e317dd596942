#pragma once
// The seams of MyAPI that other modules fill in: the endpoint choice and fail-over, the reconnect
// hold, request diagnostics, the token refresh, the server clocks. An empty function means the
// module is not installed; the pipeline then behaves as if it answered the neutral value (no known
// base, nothing held, nothing recorded, refresh failed).
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/task.h"
#include "services/my_api/failure_cause.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/user_text.h"

namespace quelvo {

class HttpClient;

// ApiEndpoint.
struct EndpointHooks {
  // The known API base that the URL lies under.
  std::function<std::optional<std::string>(const std::string& url)> matchingBase;
  // The base requests must use now (awaits the first selection).
  std::function<Task<std::string>()> ready;
  // The URL moved from one base to another.
  std::function<std::string(const std::string& url, const std::string& from, const std::string& to)>
      replaceBase;
  // The base to use after `failedBase` failed, or none when no other base answers.
  std::function<Task<std::optional<std::string>>(const std::string& failedBase)> switchAfterFailure;
  // "primary", "fallback", "mirror", "ru_mirror", "door" or "other".
  std::function<std::string(const std::string& url)> originClass;
  // The base in use now (ApiEndpoint::_current), for wrappers that build URLs.
  std::function<std::string()> currentBase;
  // Called once when the shared client is built (transport, certificate handling).
  std::function<void(HttpClient&)> configureClient;
};

// ReconnectHold.
struct HoldHooks {
  std::function<Task<void>(const std::string& url)> gate;
  // The running code is the hold's own asynchronous context.
  std::function<bool()> inOwnerZone;
  // Completes once every hold has ended.
  std::function<Task<void>()> whenReleased;
};

// ClientDiagnostics. The pipeline itself sets the request-id headers and feeds ApiBackoff;
// these hooks only open and close the request's span.
struct DiagnosticsHooks {
  // The diagnostic attempt id of the running code, when it runs inside an attempt.
  std::function<std::optional<std::string>()> currentAttemptId;
  std::function<void(const RequestPtr&)> requestStarted;
  // Exactly one of response and error is set.
  std::function<void(const RequestPtr&, const HttpResponse* response, const HttpClientError* error)>
      requestFinished;
  std::function<void(const RequestPtr&)> deferAuthRetry;
  std::function<void(const RequestPtr&, const HttpClientError&, const std::string& originClass)>
      attemptFailed;
  // The cause is a transport failure whose request was already reported with its span.
  std::function<bool(const FailureCause&)> networkFailureReported;
  // Records the "app_error" event of a handled failure (adds the cause's request span).
  std::function<void(const nlohmann::json& properties, const FailureCause& cause)> recordAppError;
  // Makes a free text safe to leave the device and cuts it to `maxChars` characters.
  std::function<std::string(std::string_view text, size_t maxChars)> safeText;
};

enum class TokenRefreshOutcome { failed, refreshed, sessionEnded, unreachable };
// "failed", "refreshed", "sessionEnded", "unreachable".
std::string_view tokenRefreshOutcomeName(TokenRefreshOutcome outcome);

struct RefreshOutcome {
  bool success = false;
  std::optional<UserText> message;  // the refresh failure's user text
  TokenRefreshOutcome outcome = TokenRefreshOutcome::failed;
};

// The token refresh (the session module).
struct SessionHooks {
  std::function<Task<RefreshOutcome>(std::function<bool()> isCurrent)> refreshToken;
  // The token was already rotated since a request sent this "Authorization" value.
  std::function<bool(const std::string& sentAuthorization)> alreadyRotatedSince;
  // A successful answer of the token refresh that its own guard still accepts.
  std::function<bool(const HttpResponse&)> issuedRefreshSuccessIsCurrent;
};

struct SpeedClockSample {
  std::optional<std::string> age;
  std::optional<std::string> date;
  std::string currentBase;
  std::optional<std::string> matchedBase;
  HttpDuration elapsed{0};
  int status = 0;
  std::string url;
};

// Server clocks read from answers.
struct ClockHooks {
  std::function<void(const std::string& date, const std::optional<std::string>& age)>
      observeHttpDateHeader;
  std::function<void(const SpeedClockSample&)> observeSpeedClock;
};

struct MyApiHooks {
  EndpointHooks endpoint;
  HoldHooks hold;
  DiagnosticsHooks diagnostics;
  SessionHooks session;
  ClockHooks clocks;
  // Request stages of other modules, added once to the shared client when it is built.
  std::function<void(HttpClient&)> addInterceptors;
};

}  // namespace quelvo
