// When and with what MyAPI hands the session to the daemon ("auth.login") and withdraws it
// ("auth.logout"), through the one serial DaemonSession.
#include "foundation/cancellation.h"
#include "services/my_api/session_state.h"

namespace quelvo {

namespace {
std::function<bool()> keptSession(SessionKey key) {
  return [key] { return MyAPI::_sessionKey() == key; };
}
}  // namespace

Task<bool> MyAPI::syncLinuxDaemonSession(bool renewal) {
  const SessionKey key = _sessionKey();
  const auto current = keptSession(key);
  try {
    std::optional<std::string> refresh = _heldRefreshToken();
    if (!refresh) {
      Task<StoredRefreshToken> read = _readRefreshToken();
      refresh = (co_await read).token;
    }
    const auto& access = _accessToken();
    if (!current() || !access || access->empty() || !refresh || refresh->empty()) co_return false;
    Task<bool> update = _daemonSession().update(*access, *refresh, current, renewal);
    co_return co_await update;
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

Task<void> MyAPI::_clearLinuxDaemonSession() {
  // Taken after the caller cleared its tokens: this key describes the signed-out state.
  const auto current = keptSession(_sessionKey());
  try {
    Task<bool> update = _daemonSession().update(std::nullopt, std::nullopt, current);
    co_await update;
  } catch (...) {
    rethrowIfCancelled();
    // The daemon's sign-out is best effort.
  }
}

}  // namespace quelvo
