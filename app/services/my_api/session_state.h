#pragma once
// The session part of MyAPI's instance: the held refresh token, the store, the daemon hand-over
// chain, the refresh in flight and the neighbour seams. Private to the session's files.
#include <memory>
#include <optional>
#include <string>

#include "services/my_api/my_api.h"
#include "services/my_api/session_store.h"
#include "services/my_vpn/daemon_session.h"

namespace quelvo {

struct MyAPI::SessionState {
  std::optional<std::string> heldRefreshToken;
  std::shared_ptr<SessionStore> store;
  std::unique_ptr<DaemonSession> daemonSession;
  SessionSeams seams;
  PushHooks pushHooks;
  std::optional<int64_t> restoredSessionRevision;

  std::optional<Task<RefreshResult>> refreshInFlight;
  std::optional<SessionKey> refreshInFlightKey;
  RefreshTest refreshInFlightIsCurrent;
  std::optional<std::string> lastRefreshedAccessToken;
  // The account revision that the service's end of the session raised.
  std::optional<int64_t> endedByServiceRevision;
};

// The state of the instance in use now (kept alive by work that still holds it).
std::shared_ptr<MyAPI::SessionState> sessionState();

}  // namespace quelvo
