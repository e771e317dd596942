// Sign-in attempts and the one routine that turns a token pair into the client's session.
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "services/my_api/session_state.h"
#include "services/my_api/state_error.h"
#include "utils/json_member_text.h"

namespace quelvo {

namespace {

constexpr auto kDiagnosticsHandOverLimit = std::chrono::seconds(2);

}  // namespace

bool AuthenticationAttempt::isCurrent() const {
  return !cancelled && generation == MyAPI::_authGeneration() &&
         accountRevision == MyAPI::accountRevision().value() &&
         accessToken == MyAPI::_accessToken();
}

void AuthenticationAttempt::complete() {
  if (isCurrent()) completed = true;
}

void AuthenticationAttempt::cancel() {
  if (!completed && !cancelled) cancelled = true;
}

AuthenticationAttemptPtr MyAPI::beginAuthenticationAttempt() {
  const int64_t generation = _raiseAuthGeneration();
  return std::make_shared<AuthenticationAttempt>(generation, accountRevision().value(),
                                                 _accessToken());
}

Options MyAPI::_authenticationOptions(const AuthenticationAttemptPtr& attempt) {
  Options options;
  options.headers = _options().headers;
  options.extra.set(request_flag::kAccountOwnerGuard,
                    RequestGuard([attempt] { return attempt && attempt->isCurrent(); }));
  return options;
}

Task<bool> MyAPI::_adoptTokens(std::string accessToken, std::optional<std::string> refreshToken,
                               AuthenticationAttemptPtr attempt) {
  if (accessToken.empty() || !attempt || !attempt->isCurrent()) co_return false;
  if (refreshToken && refreshToken->empty()) refreshToken.reset();
  auto state = sessionState();
  const nlohmann::json claims = _savedClaims(accessToken);
  const std::optional<std::string> accountKey = jsonMemberText(claims, "client_id");
  const std::string previousOwner = _accessTokenOwner(_accessToken());

  // The old account's events leave under the old account.
  if (_accessToken() && state->seams.trialAnalyticsOwner &&
      state->seams.handOverBeforeAccountChange) {
    const auto telemetryOwner = state->seams.trialAnalyticsOwner();
    if (telemetryOwner && telemetryOwner != accountKey) {
      try {
        Task<void> handOver = state->seams.handOverBeforeAccountChange(kDiagnosticsHandOverLimit);
        Task<bool> bounded = withTimeout(handOver, kDiagnosticsHandOverLimit);
        co_await bounded;
      } catch (...) {
        rethrowIfCancelled();
        // The hand-over never stops a sign-in.
      }
      if (!attempt->isCurrent()) co_return false;
    }
  }

  SavedSessionEntry entry{jsonMemberText(claims, "email").value_or(accountKey.value_or("")),
                          accessToken, refreshToken};
  auto adopt = [attempt, accessToken, refreshToken] {
    // The attempt moves first, so it stays current through the revision change.
    attempt->accessToken = accessToken;
    attempt->refreshToken = refreshToken;
    attempt->adopted = true;
    attempt->accountRevision = accountRevision().value() + 1;
    attempt->completed = true;
    _setAccessToken(accessToken);
    _setHeldRefreshToken(refreshToken);
    _raiseAccountRevision();
  };
  const SessionOwnerTest guard = [attempt]() -> std::optional<bool> {
    return attempt->isCurrent();
  };
  Task<bool> commit =
      _session().commitSession(accessToken, accountKey, entry, guard, adopt, refreshToken);
  const bool committed = co_await commit;
  if (!committed || !attempt->isCurrent()) co_return false;
  if (state->seams.clearServiceConfigurationCache) {
    spawn(state->seams.clearServiceConfigurationCache(), "clear configuration cache");
  }
  if (!refreshToken && previousOwner != accountKey.value_or("")) {
    // The daemon cannot take this account without a refresh token; it must not keep the previous
    // one.
    Task<void> daemonLogout = _clearLinuxDaemonSession();
    co_await daemonLogout;
    co_return attempt->isCurrent();
  }
  Task<bool> handOver = syncLinuxDaemonSession(false);
  co_await handOver;
  co_return attempt->isCurrent();
}

Task<bool> MyAPI::_storeTokens(HttpResponse reply, AuthenticationAttemptPtr attempt) {
  std::string access;
  const nlohmann::json& body = reply.data();
  if (const auto* data = jsonMember(body, "data")) {
    if (const auto* token = jsonMember(*data, "token"); token && token->is_string()) {
      access = token->get<std::string>();
    }
  }
  Task<bool> adopt =
      _adoptTokens(std::move(access), _extractRefreshToken(reply), std::move(attempt));
  co_return co_await adopt;
}

DataOrFailure<Nothing> MyAPI::_authenticationSuperseded() {
  return DataOrFailure<Nothing>::expected(UserText::translated("session_expired_sign_in_again"),
                                          std::string("auth_superseded"));
}

DataOrFailure<Nothing> MyAPI::_authenticationCommitFailure(const AuthenticationAttempt& attempt) {
  if (!attempt.isCurrent()) return _authenticationSuperseded();
  return DataOrFailure<Nothing>::failure(UserText::translated("unexpected_error"), {},
                                         std::string("session_persistence_failed"));
}

std::optional<DataOrFailure<Nothing>> MyAPI::_ownedAuthenticationError(
    const AuthenticationAttempt& attempt, const std::exception_ptr& error) {
  if (!attempt.isCurrent()) return _authenticationSuperseded();
  try {
    if (error) std::rethrow_exception(error);
  } catch (const StateError& e) {
    const std::string message = e.message();
    if (message.rfind("session_store_", 0) == 0) {
      return DataOrFailure<Nothing>::failure(UserText::translated("unexpected_error"),
                                             failureCauseOf(error), message);
    }
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace quelvo
