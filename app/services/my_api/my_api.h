#pragma once
// MyAPI: the process-wide backend client. Static members over one replaceable instance that holds
// the shared HTTP client, the default options, the account state (revision, access token,
// authentication generation) and the seams other modules fill in; resetForTest() swaps in a fresh
// instance so every test starts from nothing.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/api_hooks.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/session_types.h"
#include "services/my_api/user_text.h"

namespace quelvo {

class DaemonSession;
class SessionStore;

inline constexpr auto kApiConnectTimeout = std::chrono::seconds(10);
inline constexpr auto kApiSendTimeout = std::chrono::seconds(30);
inline constexpr auto kApiReceiveTimeout = std::chrono::seconds(30);
inline constexpr std::string_view kClientPlatform = "linux";
inline constexpr std::string_view kClientFeatures = "split_block,store_promo_v1";

// Request flags (private, never sent).
namespace request_flag {
inline constexpr const char* kAccountOwnerGuard = "quelvo_account_owner_guard";
inline constexpr const char* kKestrixFixedAuthorization = "quelvo_kestrix_fixed_authorization";
inline constexpr const char* kInboxOwnerGuard = "quelvo_inbox_owner_guard";
inline constexpr const char* kRefreshSuccessOwnerGuard = "quelvo_refresh_success_owner_guard";
inline constexpr const char* kAuthRetryable = "quelvo_auth_retryable";
inline constexpr const char* kAnonymousCatalog = "quelvo_anonymous_catalog";
inline constexpr const char* kIdempotentRetry = "quelvo_idempotent_retry";
inline constexpr const char* kEndpointRetried = "quelvo_endpoint_retried";
inline constexpr const char* kReconnectHoldRetry = "quelvo_reconnect_hold_retry";
inline constexpr const char* kReconnectHoldHeld = "reconnect_hold_held";
inline constexpr const char* kSpeedDateRequestClock = "quelvo_speed_date_request_clock";
inline constexpr const char* kDiagnosticRequestId = "diagnostic_request_id";
inline constexpr const char* kDiagnosticAttemptId = "diagnostic_attempt_id";
inline constexpr const char* kDiagnosticFailover = "diagnostic_failover";
inline constexpr const char* kDiagnosticFailedOrigin = "diagnostic_failed_origin";
}  // namespace request_flag

// The cancellation texts that callers test the error's cause for.
inline constexpr std::string_view kAccountRequestSupersededCause = "account_request_superseded";
inline constexpr std::string_view kInboxAccountChangedCause = "inbox_account_changed";

// An ownership test of a caller: true, false or nothing (nothing counts as current).
using OwnerTest = std::function<std::optional<bool>()>;

// The client identity headers (an empty value is not set).
struct ClientIdentityHeaders {
  std::string version;
  std::string deviceLabel;
  std::string installKind;
};

struct AccountOptionsArgs {
  KestrixAuthorizationPtr authorization;
  RequestExtras extra;
  HttpHeaders headers;
  OwnerTest isCurrent;
  std::optional<HttpDuration> receiveTimeout;
  std::optional<HttpDuration> sendTimeout;
};

// An e-mail change reply: the decoded body (or nothing) and the status (nothing without a reply).
using EmailChangeReply = std::pair<std::optional<nlohmann::json>, std::optional<int>>;

struct CallerRequestArgs {
  bool acceptHttpStatus = false;
  RequestBody data;
  HttpHeaders headers;
  OwnerTest isCurrent;
  std::string method = "GET";
  QueryParameters queryParameters;
  std::optional<HttpDuration> receiveTimeout;
  bool retryAuth = true;
};

// The refresh after a 401 failed.
class AccountRefreshFailed : public std::runtime_error {
 public:
  AccountRefreshFailed(HttpClientError error, std::optional<UserText> message)
      : std::runtime_error("account refresh failed"),
        error(std::move(error)),
        message(std::move(message)) {}
  HttpClientError error;
  std::optional<UserText> message;
};

struct NopayLastTestReply;

class MyAPI {
 public:
  // ---- instance ----
  static MyApiHooks& hooks();
  // A fresh instance: new client, default options, signed-out state, no hooks.
  static void resetForTest();

  // ---- account state ----
  static const ValueNotifier<int64_t>& accountRevision();
  static void _raiseAccountRevision();
  // True while the account revision is the one at which the service ended the session (a refused
  // refresh), not a sign-out the user asked for: screens say why they are signed out.
  static bool sessionEndedByService();
  static const std::optional<std::string>& _accessToken();
  static void _setAccessToken(std::optional<std::string> token);
  static int64_t _authGeneration();
  static int64_t _raiseAuthGeneration();
  static bool auth() { return _accessToken().has_value(); }
  // The signed-in account's token, as the trial's client sends it as its bearer.
  static std::optional<std::string> nopayAccessToken() { return _accessToken(); }
  static std::string _accessTokenOwner(const std::optional<std::string>& token);
  // The owner of the token in memory, or nothing when signed out or the token names none.
  static std::optional<std::string> accountKey();
  static AccountRequestScope captureAccountRequestScope(
      std::optional<int64_t> expectedAccountRevision = std::nullopt);

  // ---- the shared client ----
  static HttpClient& _client();
  static bool _clientBuilt();
  // The default options for requests that belong to no account.
  static Options _options();
  static void applyClientIdentity(const ClientIdentityHeaders& identity);
  // Options for the account of `scope`; throws StateError when superseded.
  static Options _accountOptions(const AccountRequestScope& scope, AccountOptionsArgs args = {});
  static bool _accountRequestIsCurrent(const RequestOptions& request);
  static bool _inboxRequestIsCurrent(const RequestOptions& request);
  // The "Authorization" value a request was sent with.
  static std::string _sentAuthorization(const RequestOptions& request);

  // ---- reachability (api_reachability.cpp) ----
  // Drops the shared client's pooled connections (a no-op before its transport exists).
  static void dropPooledConnections();
  // GET "<current base>/health" outside any account.
  static Task<DataOrFailure<Nothing>> healthCheck();
  // Refreshes an access token that expires within 120 s, at most once per 30 s, while the
  // backoff allows. Never fails.
  static Task<void> keepTokenFresh();
  // Before an owned request: refreshes a token that expires within 60 s. Throws StateError
  // "Account request superseded" when `isCurrent` answers false, before and after.
  static Task<void> ensureFreshToken(OwnerTest isCurrent = {});
  // SHA-256 hex of the scope's "Bearer <token>" while it is current and names a canonical
  // positive 64-bit principal equal to its owner; nothing otherwise. Token-equivalent: never log.
  static std::optional<std::string> captureBlockedNoticeAuthBinding(
      const AccountRequestScope& scope);
  static std::optional<std::string> _nativePrincipal(const std::optional<std::string>& token);
  static bool _canonicalPositive64(std::string_view text);
  // Follows ApiBackoff's resets: forgets the 30 s pause and runs keepTokenFresh while signed in.
  [[nodiscard]] static Subscription keepTokenFreshAfterBackoffResets();

  // Sends for the caller's account, with one refresh and replay after a 401.
  static Task<HttpResponse> _callerAccountRequest(std::string url, AccountRequestScope scope,
                                                  CallerRequestArgs args = {});
  static void _finishDeferredAuthError(const HttpClientError* error, const HttpResponse* response);
  // After a 401: success when the token may be used again (already rotated since `request` was
  // sent, or refreshed now), else the refresh's failure.
  static Task<DataOrFailure<Nothing>> _refreshAfter401(RequestPtr request,
                                                       std::function<bool()> isCurrent);

  // ---- pipeline tests ----
  static bool _looksUnreachable(const HttpClientError& error);
  static bool _isGatewayFailureResponse(const HttpResponse& response);
  // The error cause a superseded request fails with, when it is one.
  static bool isSupersededCancel(const HttpClientError& error);

  // ---- user texts ----
  static UserText formatErrorForUser(const std::exception_ptr& error);
  static UserText _getErrorMessage(int status, bool isCheckPassword = false);
  static UserText _formatErrorMessage(std::string_view text);

  // The current API base (ApiEndpoint::_current when installed).
  static std::string currentBase();

  // ---- session: store, token refresh, sign-in adoption, daemon hand-over ----
  // (session_state.cpp, token_refresh.cpp, token_claims.cpp, authentication_attempt.cpp,
  // daemon_session_sync.cpp)
  // Puts the token refresh into the pipeline's seams and the daemon hand-over into the engine's.
  static void installSession();
  static SessionSeams& sessionSeams();
  static SessionStore& _session();
  static void _setSession(std::shared_ptr<SessionStore> store);
  static const std::optional<std::string>& _heldRefreshToken();
  static void _setHeldRefreshToken(std::optional<std::string> token);
  static SessionKey _sessionKey();

  static Task<RefreshResult> refreshToken(RefreshTest isCurrent = {});
  static Task<RefreshResult> _refreshTokenOnce(OwnerTest isCurrent,
                                               std::function<void(TokenRefreshOutcome)> record);
  static Task<StoredRefreshToken> _readRefreshToken();
  static std::optional<std::string> _extractRefreshToken(const HttpResponse& reply);
  static bool _issuedRefreshSuccessIsCurrent(const HttpResponse& reply);
  static bool _rotatedWhileWaiting(const SessionKey& key);
  static bool _alreadyRotatedSince(const std::optional<std::string>& sentAuthorization);
  static bool sessionRefusedByApi(const HttpClientError& error,
                                  const std::optional<std::string>& sentRefreshToken);
  static bool isUnexpiredRefreshJwt(const std::optional<std::string>& token);
  static Task<void> _expireSession();
  static std::optional<WallTime> accessTokenExpiry();
  static std::optional<WallTime> accessTokenExpiry(const std::optional<std::string>& token);
  static bool accessTokenLapsed();
  static nlohmann::json _savedClaims(const std::optional<std::string>& token);

  // Moves the key of the refresh in flight from `from` to `to` (when it is `from`), so callers
  // that hold the renamed token join it.
  static void _rekeyRefreshInFlight(const SessionKey& from, const SessionKey& to);

  static Task<bool> syncLinuxDaemonSession(bool renewal = false);
  static Task<void> _clearLinuxDaemonSession();
  static DaemonSession& _daemonSession();

  // Session restore, saved accounts, switching and sign-out.
  static constexpr Duration accountSwitchStatusTimeout = std::chrono::seconds(3);
  static constexpr Duration accountSwitchStopTimeout = std::chrono::seconds(20);
  static Task<void> restoreSession();
  static std::optional<int64_t> restoredSessionRevision();
  static PushHooks& pushHooks();
  static Task<std::vector<std::map<std::string, std::string>>> savedAccounts();
  static Task<void> selectSavedAccount(std::string accountKey, StepRecorder recorder = {});
  static Task<void> prepareAdditionalAccount();
  static void afterAdditionalAccount();
  static Task<void> disconnectForAccountSwitch(StepRecorder recorder = {});
  static Task<void> _forgetSavedAccountForToken(std::string accessToken);
  static Task<nlohmann::ordered_json> _savedSessions();
  static Task<void> _rememberCurrentAccount();
  static void _afterAccountSwitch();
  static Task<void> _stopForAccountSwitch();
  static Task<void> _forgetKestrixIdentity();
  static Task<DataOrFailure<Nothing>> logout(LogoutArgs args = {});

  static AuthenticationAttemptPtr beginAuthenticationAttempt();
  static Task<bool> _adoptTokens(std::string accessToken, std::optional<std::string> refreshToken,
                                 AuthenticationAttemptPtr attempt);
  static Task<bool> _storeTokens(HttpResponse reply, AuthenticationAttemptPtr attempt);
  static std::optional<DataOrFailure<Nothing>> _ownedAuthenticationError(
      const AuthenticationAttempt& attempt, const std::exception_ptr& error);
  static DataOrFailure<Nothing> _authenticationCommitFailure(const AuthenticationAttempt& attempt);
  static DataOrFailure<Nothing> _authenticationSuperseded();
  static Options _authenticationOptions(const AuthenticationAttemptPtr& attempt);

  // ---- sign-in, sign-up, password reset, trial eligibility (auth_calls.cpp) ----
  static Task<DataOrFailure<Nothing>> signIn(AuthenticationAttemptPtr attempt, std::string email,
                                             std::string password);
  static Task<DataOrFailure<Nothing>> signUp(AuthenticationAttemptPtr attempt,
                                             std::string confirmPassword, std::string email,
                                             std::string language, std::string password);
  // Keys in wire order; "install_attribution" only while one waits to be reported.
  static Task<nlohmann::ordered_json> signUpBody(std::string confirmPassword, std::string email,
                                                 std::string language, std::string password);
  static bool isEmailTakenResponse(const nlohmann::json* body);
  static Task<DataOrFailure<Nothing>> googleDesktopAuth(AuthenticationAttemptPtr attempt,
                                                        std::string code, std::string codeVerifier,
                                                        std::string redirectUri);
  static Task<DataOrFailure<Nothing>> requestPasswordReset(std::string email);
  static UserText authFailureMessage(const HttpClientError& error);
  static std::string authFailureCode(const std::exception_ptr& error);
  struct TrialWelcomeEligibility {
    bool eligible = false;
    bool offerWindow = true;
  };
  static Task<TrialWelcomeEligibility> trialWelcomeEligibility();
  static Task<bool> trialWelcomeEligible();
  // The backend's site base for this account, or nothing (never fails).
  static Task<std::optional<std::string>> fetchSiteBase();

  // ---- e-mail change (email_change_calls.cpp) ----
  // `method` to "/account/email-change" + `path`, never failing: a refresh and one repeat after a
  // 401 of no final code; (nothing, nothing) without a reply.
  static Task<EmailChangeReply> emailChangeCall(std::string method, std::string path,
                                                std::optional<nlohmann::ordered_json> data);
  // Takes the new pair of the same account in place of the held one, without an account change.
  static Task<bool> adoptEmailChangeTokens(std::string access,
                                           std::optional<std::string> refresh = std::nullopt);

  // ---- the account's last trial without payment (nopay_last_test_call.cpp) ----
  // GET "/nopay/last-test" for the scope's account (the captured one when none is given): the
  // raw status and body for the trial to read; nothing without a token, without an answer or
  // once the scope is no longer current. Never fails.
  static Task<std::optional<NopayLastTestReply>> nopayLastTest(
      std::optional<AccountRequestScope> accountScope = std::nullopt);

  struct Instance;
  struct SessionState;
  static std::shared_ptr<SessionState>& _sessionSlot();
};

}  // namespace quelvo
