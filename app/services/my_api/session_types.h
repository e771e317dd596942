#pragma once
// The records of MyAPI's session: who the session is (SessionKey), what a token refresh answers
// (RefreshResult with its outcome), the identity-compared test a refresh is joined by, the unit of
// ownership of a sign-in (AuthenticationAttempt), and the seams of neighbours the session calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/api_hooks.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

// (account revision, authentication generation, access token); equal when all three are.
struct SessionKey {
  int64_t accountRevision = 0;
  int64_t authGeneration = 0;
  std::optional<std::string> accessToken;
  bool operator==(const SessionKey&) const = default;
  bool sameAccountState(const SessionKey& o) const {
    return accountRevision == o.accountRevision && authGeneration == o.authGeneration;
  }
};

// A refresh's result and its outcome (the premium request path decides by the outcome whether
// another try can help).
struct RefreshResult {
  DataOrFailure<Nothing> result = DataOrFailure<Nothing>::data();
  TokenRefreshOutcome outcome = TokenRefreshOutcome::failed;
  bool isSuccess() const { return result.isSuccess(); }
};

// A caller's ownership test for a refresh, compared by identity: callers that pass the same
// RefreshTest join one refresh; each conversion from a function is a test of its own.
class RefreshTest {
 public:
  using Fn = std::function<std::optional<bool>()>;
  RefreshTest() = default;
  RefreshTest(Fn fn) : fn_(fn ? std::make_shared<const Fn>(std::move(fn)) : nullptr) {}  // NOLINT
  explicit operator bool() const { return fn_ != nullptr; }
  // True or nothing counts as current; an absent test is always current.
  bool holds() const { return !fn_ || (*fn_)().value_or(true); }
  bool sameAs(const RefreshTest& other) const { return fn_ == other.fn_; }

 private:
  std::shared_ptr<const Fn> fn_;
};

struct StoredRefreshToken {
  bool storageFailed = false;
  std::optional<std::string> token;
};

// One way of signing in, from its beginning to the adoption of its tokens. Created only by
// MyAPI::beginAuthenticationAttempt; beginning another makes every earlier one stale.
class AuthenticationAttempt {
 public:
  AuthenticationAttempt(int64_t generation, int64_t accountRevision,
                        std::optional<std::string> accessToken)
      : generation(generation),
        accountRevision(accountRevision),
        accessToken(std::move(accessToken)) {}

  int64_t generation;
  int64_t accountRevision;
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  bool cancelled = false;
  bool completed = false;
  bool adopted = false;

  // Same generation, same account revision and the same access token in memory (two absent
  // tokens are equal), and not cancelled.
  bool isCurrent() const;
  void complete();
  void cancel();
};

using AuthenticationAttemptPtr = std::shared_ptr<AuthenticationAttempt>;

// What the premium identity operations ask of the premium engine; an empty function is skipped.
struct KestrixIdentitySeams {
  // KestrixVPNProtocol::forgetAlwaysOnOrOwe: true when forgotten, false when owed for later.
  std::function<Task<bool>(std::string accountKey)> forgetAlwaysOnOrOwe;
  // KestrixVPNProtocol::settleAlwaysOnForgetDebt.
  std::function<Task<void>(std::string accountKey)> settleAlwaysOnForgetDebt;
  // KestrixProfileCache::invalidateAll.
  std::function<Task<void>()> invalidateProfileCache;
  // KestrixIdentityStore::forget.
  std::function<Task<void>(std::string accountKey)> forgetIdentity;
};

// What the session asks of neighbours that live elsewhere; an empty function does nothing.
struct SessionSeams {
  // ClientDiagnostics::record.
  std::function<void(const std::string& name, const nlohmann::json& properties)> recordDiagnostic;
  // ServiceConfigurationCache::clear.
  std::function<Task<void>()> clearServiceConfigurationCache;
  // VpnDesiredState::forget.
  std::function<Task<void>(const std::string& reason)> forgetDesiredState;
  // ClientDiagnostics::handOverBeforeAccountChange.
  std::function<Task<void>(Duration limit)> handOverBeforeAccountChange;
  // MyAPI::trialAnalyticsOwner: the account the telemetry belongs to now.
  std::function<std::optional<std::string>()> trialAnalyticsOwner;
  // MyVPN::status without keeping an unknown state; empty: the daemon engine's status.
  std::function<Task<TunnelStatus>()> engineStatus;
  // MyVPN::disconnect with its source; empty: the daemon engine's disconnect.
  std::function<Task<bool>(std::string source)> engineDisconnect;
  // MyVPN::dropAutoRestoreBounded.
  std::function<Task<void>(std::string reason)> dropAutoRestoreBounded;
  // The premium engine (KestrixApi::identitySeams).
  KestrixIdentitySeams kestrix;
};

// The push registrar's hooks that the application root installs; empty ones are skipped.
struct PushHooks {
  std::function<Task<void>()> registerIfSignedIn;
  std::function<Task<void>()> unregister;
};

// Takes the name of each step of a switch as it ends.
using StepRecorder = std::function<void(const std::string& step)>;

struct LogoutArgs {
  bool retryAuth = true;
};

}  // namespace quelvo
