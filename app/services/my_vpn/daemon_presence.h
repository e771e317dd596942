#pragma once
// Whether the daemon answers on its control socket, as the latest call found it. Every call of
// DaemonClient reports how its connect went, and the socket's path is watched from the first call
// on, so a daemon that stops (its socket goes) or comes back (its socket returns) is seen at once
// rather than at the next poll.
#include <gio/gio.h>

#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/my_vpn/daemon_transport.h"

namespace quelvo {

enum class DaemonPresenceState {
  unknown,       // no call went out yet
  answering,     // the last connect to the socket succeeded
  notRunning,    // nothing listens on the socket ("daemon_unavailable")
  accessDenied,  // the socket refuses this user ("permission_denied")
};

// The reason key that explains a daemon failure code of the client's own; none for other codes.
std::optional<std::string> daemonFailureReasonKey(const std::optional<std::string>& code);

class DaemonPresence {
 public:
  static DaemonPresence& instance();
  // A fresh, unknown presence without a watch.
  static void resetForTest();

  DaemonPresence() = default;
  ~DaemonPresence();
  DaemonPresence(const DaemonPresence&) = delete;
  DaemonPresence& operator=(const DaemonPresence&) = delete;

  const ValueNotifier<DaemonPresenceState>& state() const { return state_; }
  bool missing() const;
  // "linux_daemon_not_running" or "linux_daemon_access_denied" while the daemon is missing.
  std::optional<std::string> reasonKey() const;

  // How the latest connect to the socket at path went: connected, or the failure code.
  void noteConnect(const std::string& path, const std::optional<std::string>& failureCode);
  // The same from what the connect came back with: a daemon, or a refused or missing socket.
  void noteConnectOutcome(const std::string& path, const DaemonConnectOutcome& outcome);
  // Asks the daemon once (joined while one runs); the answer moves the state.
  Task<void> recheck();

 private:
  void watch(const std::string& path);
  void unwatch();
  static void onSocketChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self);

  ValueNotifier<DaemonPresenceState> state_{DaemonPresenceState::unknown};
  GFileMonitor* monitor_ = nullptr;
  std::string watchedPath_;
  Task<void> recheck_;
};

}  // namespace quelvo
