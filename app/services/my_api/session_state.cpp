/*
 * Gives MyAPI's session methods their shared state, found through one slot and built on first use,
 * and connects the session to MyAPI's hooks and the Linux daemon engine. The store and the daemon
 * session are created when first asked for, so a store set earlier with _setSession is the one
 * used. installSession only places callbacks; nothing is refreshed or synced until one is called.
 */
#include "services/my_api/session_state.h"

#include "services/my_vpn/engine_hooks.h"

namespace quelvo {

std::shared_ptr<MyAPI::SessionState> sessionState() {
  auto& slot = MyAPI::_sessionSlot();
  if (!slot) slot = std::make_shared<MyAPI::SessionState>();
  return slot;
}

SessionSeams& MyAPI::sessionSeams() { return sessionState()->seams; }

SessionStore& MyAPI::_session() {
  auto state = sessionState();
  if (!state->store) state->store = SessionStore::createDefault();
  return *state->store;
}

void MyAPI::_setSession(std::shared_ptr<SessionStore> store) {
  // Setting null makes the next _session() call create the default store again.
  sessionState()->store = std::move(store);
}

const std::optional<std::string>& MyAPI::_heldRefreshToken() {
  return sessionState()->heldRefreshToken;
}

void MyAPI::_setHeldRefreshToken(std::optional<std::string> token) {
  sessionState()->heldRefreshToken = std::move(token);
}

SessionKey MyAPI::_sessionKey() {
  return SessionKey{accountRevision().value(), _authGeneration(), _accessToken()};
}

DaemonSession& MyAPI::_daemonSession() {
  auto state = sessionState();
  if (!state->daemonSession) state->daemonSession = DaemonSession::overDaemonClient();
  return *state->daemonSession;
}

void MyAPI::installSession() {
  auto& session = hooks().session;
  session.refreshToken = [](std::function<bool()> isCurrent) -> Task<RefreshOutcome> {
    RefreshTest test;
    // An empty isCurrent must leave the test empty: wrapped, it would count as a test and throw
    // when called.
    if (isCurrent) test = RefreshTest([isCurrent]() -> std::optional<bool> { return isCurrent(); });
    Task<RefreshResult> refresh = MyAPI::refreshToken(test);
    const RefreshResult r = co_await refresh;
    co_return RefreshOutcome{r.isSuccess(), r.result.message(), r.outcome};
  };
  session.alreadyRotatedSince = [](const std::string& sent) {
    return MyAPI::_alreadyRotatedSince(sent);
  };
  session.issuedRefreshSuccessIsCurrent = [](const HttpResponse& r) {
    return MyAPI::_issuedRefreshSuccessIsCurrent(r);
  };
  linuxDaemonEngineHooks().syncDaemonSession = [] { return MyAPI::syncLinuxDaemonSession(false); };
}

}  // namespace quelvo
