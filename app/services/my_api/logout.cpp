// Sign-out: the backend is asked first, and only its confirmation removes anything here. A
// confirmed logout ends the session in a fixed order so nothing can adopt the old session after
// the memory is cleared.
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/account_change_steps.h"
#include "services/my_api/call_support.h"
#include "services/my_api/failure_cause.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/session_state.h"

namespace quelvo {

namespace {

constexpr Logger kLogoutLog("SESSION", "\u26A0\uFE0F");
constexpr auto kLogoutHandOverLimit = std::chrono::seconds(3);
constexpr const char* kLogoutPath = "/logout";

using LogoutResult = DataOrFailure<Nothing>;

Task<void> unregisterPush() {
  const auto hook = MyAPI::pushHooks().unregister;
  if (!hook) co_return;
  try {
    Task<void> unregistering = hook();
    co_await unregistering;
  } catch (...) {
    rethrowIfCancelled();
    // The backend drops the registration with the session anyway.
  }
}

// Signed out on this device: the memory changes before the first wait. Answers the store's error
// when it could not confirm that the stored pair is gone.
Task<std::exception_ptr> signOutLocally(std::optional<std::string> access,
                                        std::optional<std::string> refresh) {
  auto state = sessionState();
  MyAPI::_raiseAuthGeneration();
  MyAPI::_setAccessToken(std::nullopt);
  state->heldRefreshToken.reset();
  MyAPI::_raiseAccountRevision();
  if (state->seams.forgetDesiredState)
    spawn(state->seams.forgetDesiredState("logout"), "forget desired state");
  Task<void> dropping = dropAutoRestoreFor("logout");
  co_await dropping;
  Task<void> daemonLogout = MyAPI::_clearLinuxDaemonSession();
  if (state->seams.clearServiceConfigurationCache) {
    spawn(state->seams.clearServiceConfigurationCache(), "clear configuration cache");
  }
  Task<std::exception_ptr> removing =
      call_support::deleteStoredSession(std::move(access), std::move(refresh));
  const std::exception_ptr error = co_await removing;
  co_await daemonLogout;
  co_return error;
}

}  // namespace

Task<DataOrFailure<Nothing>> MyAPI::logout(LogoutArgs args) {
  const int64_t revision = accountRevision().value();
  const int64_t generation = _authGeneration();
  const std::optional<std::string> access = _accessToken();
  const std::optional<std::string> refresh = _heldRefreshToken();
  const std::string owner = _accessTokenOwner(access);
  const auto holds = [revision, generation, access] {
    return accountRevision().value() == revision && _authGeneration() == generation &&
           _accessToken() == access;
  };

  Task<void> handOver = handOverDiagnosticsWithin(kLogoutHandOverLimit);
  co_await handOver;
  Task<void> unregistering = unregisterPush();
  co_await unregistering;
  if (!holds()) co_return _authenticationSuperseded();

  Options options;
  options.method = "POST";
  if (access) options.headers.set("Authorization", "Bearer " + *access);
  options.extra.set(request_flag::kAccountOwnerGuard, RequestGuard(holds));

  std::optional<HttpResponse> reply;
  std::exception_ptr error;
  try {
    Task<HttpResponse> sending = _client().request(currentBase() + kLogoutPath, options);
    reply = co_await sending;
  } catch (...) {
    error = std::current_exception();
  }
  if (!holds()) co_return _authenticationSuperseded();

  if (reply) {
    const nlohmann::json& body = reply->data();
    const nlohmann::json* status = jsonMember(body, "status");
    if (reply->status == 200 && status && status->is_string() &&
        status->get<std::string>() == "success") {
      if (access) {
        Task<void> forgetting = _forgetSavedAccountForToken(*access);
        co_await forgetting;
      }
      if (!holds()) co_return _authenticationSuperseded();
      Task<void> forgettingIdentity = _forgetKestrixIdentity();
      co_await forgettingIdentity;
      if (!holds()) co_return _authenticationSuperseded();
      Task<std::exception_ptr> signingOut = signOutLocally(access, refresh);
      if (const std::exception_ptr stored = co_await signingOut) {
        // The session in memory is gone already; a stored pair that may survive is no success.
        kLogoutLog.warn("stored session not removed at logout: {}",
                        describeException(stored).logLine());
        co_return _authenticationSuperseded();
      }
      co_return LogoutResult::data();
    }
    const nlohmann::json* message = jsonMember(body, "message");
    if (message && message->is_string() && !message->get<std::string>().empty()) {
      co_return LogoutResult::failure(_formatErrorMessage(message->get<std::string>()));
    }
    co_return LogoutResult::failure(UserText::translated("unexpected_error"));
  }

  const HttpClientError* httpError = nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientError& e) {
    httpError = &e;
  } catch (...) {
    rethrowIfCancelled();
  }
  if (httpError && httpError->status() == 401 && args.retryAuth) {
    Task<RefreshResult> refreshing = refreshToken();
    const RefreshResult refreshed = co_await refreshing;
    if (refreshed.isSuccess() && accountRevision().value() == revision &&
        _authGeneration() == generation && !owner.empty() &&
        owner == _accessTokenOwner(_accessToken())) {
      Task<LogoutResult> again = logout(LogoutArgs{.retryAuth = false});
      co_return co_await again;
    }
    co_return LogoutResult::failure(
        refreshed.result.message().value_or(UserText::translated("unauthorized_please_try_again")),
        failureCauseOf(error));
  }
  co_return LogoutResult::failure(formatErrorForUser(error), failureCauseOf(error));
}

}  // namespace quelvo
