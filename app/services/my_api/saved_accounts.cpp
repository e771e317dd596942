// Every account signed in on this device stays in the saved sessions, so the user can switch back
// without credentials or sign in to another one while keeping the current.
#include <nlohmann/json.hpp>

#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/account_change_steps.h"
#include "services/my_api/account_switch.h"
#include "services/my_api/call_support.h"
#include "services/my_api/session_state.h"
#include "utils/json_member_text.h"

namespace quelvo {

namespace {

// Tag and symbol given to the logger; in this code it reports only a stored session that could not
// be removed.
constexpr Logger kSavedAccountsLog("SESSION", "\u26A0\uFE0F");
// Upper limit for the diagnostics hand-over that account switching and adding an account both wait
// for before they touch any token.
constexpr auto kSwitchHandOverLimit = std::chrono::seconds(2);

// Picks a label for a saved entry that is never missing: the key stands in when the entry is no
// object or its "email" is absent or null. A value of another type is shown as its JSON text, so
// 42 becomes "42".
std::string entryEmail(const nlohmann::ordered_json& entry, const std::string& key) {
  if (!entry.is_object()) return key;
  const auto it = entry.find("email");
  if (it == entry.end() || it->is_null()) return key;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// The guard of work that must stop once the session in memory changed.
SessionOwnerTest sessionUnchanged() {
  // The key is copied when the guard is made, while the lambda reads the live key at each test.
  // Make the guard before the first co_await, or it would accept a session that arrived during the
  // wait.
  const SessionKey key = MyAPI::_sessionKey();
  return [key]() -> std::optional<bool> { return MyAPI::_sessionKey() == key; };
}

// Best effort: an unset hook does nothing, and an exception thrown while starting the registration
// is dropped so that it cannot fail the account switch that just succeeded.
void registerPushIfSignedIn() {
  const auto& hook = MyAPI::pushHooks().registerIfSignedIn;
  if (!hook) return;
  try {
    spawn(hook(), "push registration");
  } catch (...) {
  }
}

}  // namespace

// Gives callers an object in the cases of no stored text and of JSON that is no object, so they
// can iterate or search without testing the type.
Task<nlohmann::ordered_json> MyAPI::_savedSessions() {
  Task<std::optional<std::string>> reading = _session().read(kSavedAccountSessionsKey);
  const std::optional<std::string> text = co_await reading;
  if (!text) co_return nlohmann::ordered_json::object();
  nlohmann::ordered_json sessions = parseOrderedJsonBounded(*text);
  if (!sessions.is_object()) co_return nlohmann::ordered_json::object();
  co_return sessions;
}

// Tokens and guard are taken together before anything is awaited, so they describe one session.
// The entry is filed under the token's "client_id" claim; without a non-empty access token or
// claim nothing is stored.
Task<void> MyAPI::_rememberCurrentAccount() {
  const std::optional<std::string> access = _accessToken();
  const std::optional<std::string> refresh = _heldRefreshToken();
  const SessionOwnerTest guard = sessionUnchanged();
  if (!access || access->empty()) co_return;
  const nlohmann::json claims = _savedClaims(access);
  const std::optional<std::string> key = jsonMemberText(claims, "client_id");
  if (!key || key->empty()) co_return;
  SavedSessionEntry entry{jsonMemberText(claims, "email").value_or(*key), *access, refresh};
  Task<void> remembering = _session().rememberSession(*key, std::move(entry), guard);
  co_await remembering;
}

// The current account is remembered before the list is read, so it appears with its latest tokens.
// Flags are text, "true" or "false", because each row is a map of strings.
Task<std::vector<std::map<std::string, std::string>>> MyAPI::savedAccounts() {
  Task<void> remembering = _rememberCurrentAccount();
  co_await remembering;
  Task<nlohmann::ordered_json> reading = _savedSessions();
  const nlohmann::ordered_json sessions = co_await reading;
  // Read after both waits, so the mark follows the account signed in now rather than the one at
  // the start of the call.
  const std::optional<std::string> current = accountKey();
  std::vector<std::map<std::string, std::string>> out;
  for (const auto& [key, entry] : sessions.items()) {
    out.push_back({{"id", key},
                   {"email", entryEmail(entry, key)},
                   {"current", current && *current == key ? "true" : "false"}});
  }
  co_return out;
}

// The entry to drop is found from the token itself, not from the current session. The owner has to
// be worked out before the token is moved into forgetSession.
Task<void> MyAPI::_forgetSavedAccountForToken(std::string accessToken) {
  const SessionOwnerTest guard = sessionUnchanged();
  const std::string key = _accessTokenOwner(accessToken);
  if (key.empty()) co_return;
  Task<void> forgetting = _session().forgetSession(key, std::move(accessToken), guard);
  co_await forgetting;
}

void MyAPI::_afterAccountSwitch() { registerPushIfSignedIn(); }

void MyAPI::afterAdditionalAccount() {
  if (_accessToken()) registerPushIfSignedIn();
}

// Switches in a fixed order: hand over diagnostics, remember the outgoing account, read and check
// the chosen entry, forget the Kestrix identity, adopt the tokens. Early waits are followed by a
// test of the attempt, so a superseded switch stops without replacing tokens.
Task<void> MyAPI::selectSavedAccount(std::string accountKey, StepRecorder recorder) {
  const AuthenticationAttemptPtr attempt = beginAuthenticationAttempt();
  Task<void> handOver = handOverDiagnosticsWithin(kSwitchHandOverLimit);
  co_await handOver;
  recordStep(recorder, "telemetry");
  if (!attempt->isCurrent()) co_return;

  Task<void> remembering = _rememberCurrentAccount();
  co_await remembering;
  recordStep(recorder, "remember");
  if (!attempt->isCurrent()) co_return;

  Task<nlohmann::ordered_json> reading = _savedSessions();
  const nlohmann::ordered_json sessions = co_await reading;
  recordStep(recorder, "read_sessions");
  if (!attempt->isCurrent()) co_return;

  // The entry is checked before the identity is forgotten, so an unusable one throws while the
  // current account is still in place.
  const auto it = sessions.find(accountKey);
  if (it == sessions.end() || !it->is_object()) throw SavedAccountFormatError("Sign in again");
  const auto access = it->find("access");
  if (access == it->end() || !access->is_string()) throw SavedAccountFormatError("Sign in again");
  const std::string accessToken = access->get<std::string>();
  std::optional<std::string> refreshToken;
  // A refresh token is optional: an entry with only an access token can still be adopted.
  if (const auto refresh = it->find("refresh"); refresh != it->end() && refresh->is_string()) {
    refreshToken = refresh->get<std::string>();
  }

  Task<void> forgetting = _forgetKestrixIdentity();
  co_await forgetting;
  recordStep(recorder, "kestrix_identity");

  if (attempt->isCurrent()) {
    Task<bool> adopting = _adoptTokens(accessToken, refreshToken, attempt);
    // Only an adoption that reports true completes the attempt and registers push. The "tokens"
    // step below is recorded either way.
    if (co_await adopting) {
      attempt->complete();
      _afterAccountSwitch();
    }
  }
  recordStep(recorder, "tokens");
}

Task<void> MyAPI::prepareAdditionalAccount() {
  auto state = sessionState();
  const AuthenticationAttemptPtr attempt = beginAuthenticationAttempt();
  Task<void> handOver = handOverDiagnosticsWithin(kSwitchHandOverLimit);
  co_await handOver;
  if (!attempt->isCurrent()) co_return;

  // Copied before the state is cleared below, because deleting the stored session still needs both
  // tokens.
  const std::optional<std::string> access = _accessToken();
  const std::optional<std::string> refresh = _heldRefreshToken();
  Task<void> remembering = _rememberCurrentAccount();
  co_await remembering;
  if (!attempt->isCurrent()) co_return;

  Task<void> forgetting = _forgetKestrixIdentity();
  co_await forgetting;
  if (!attempt->isCurrent()) co_return;

  // Signed out on this device; the saved entry stays for switching back.
  _setAccessToken(std::nullopt);
  state->heldRefreshToken.reset();
  _raiseAccountRevision();
  // Taken after the raise, so it names this sign-out. Any later change of the revision shows that
  // the account state moved on during the cleanup.
  const int64_t signedOutRevision = accountRevision().value();
  if (state->seams.forgetDesiredState)
    spawn(state->seams.forgetDesiredState("add_account"), "forget desired state");
  Task<void> daemonLogout = _clearLinuxDaemonSession();
  Task<std::exception_ptr> cleanup = call_support::deleteStoredSession(access, refresh);
  // The deletion hands its error back as a value, so a failure is logged and the remaining cleanup
  // still runs.
  const std::exception_ptr error = co_await cleanup;
  if (error)
    kSavedAccountsLog.warn("stored session not removed before adding an account: {}",
                           describeException(error).type);
  co_await daemonLogout;
  // The waits above leave time for a new sign-in. The cache is cleared only if the revision is
  // unchanged and no token is held, otherwise the new account's configuration would be wiped.
  if (accountRevision().value() == signedOutRevision && !_accessToken() &&
      state->seams.clearServiceConfigurationCache) {
    Task<void> clearing = state->seams.clearServiceConfigurationCache();
    co_await clearing;
  }
}

}  // namespace quelvo
