/*
 * Turns the outcomes of connects into a state and keeps a GIO file monitor on the socket's path.
 * noteConnect() drops reports for another path, renews the watch, clears the cached status where
 * it may be stale and then publishes the state. A change at the path only starts recheck(), whose
 * status call connects again and reports back through noteConnect(), so the monitor never sets the
 * state itself.
 */
#include "services/my_vpn/daemon_presence.h"

#include "foundation/log.h"
#include "localization/translations.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/daemon_reply.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo {
namespace {

// Held by pointer so that resetForTest() can replace the object; references from instance() taken
// before that no longer hold.
std::unique_ptr<DaemonPresence>& slot() {
  static auto presence = std::make_unique<DaemonPresence>();
  return presence;
}

DaemonPresenceState stateFor(const std::optional<std::string>& failureCode) {
  if (!failureCode) return DaemonPresenceState::answering;
  return *failureCode == kDaemonPermissionDenied ? DaemonPresenceState::accessDenied
                                                 : DaemonPresenceState::notRunning;
}

// The reply is dropped because the state moves inside the call, when DaemonClient reports the
// connect.
Task<void> askDaemon() { (void)co_await DaemonClient::status(); }

}  // namespace

std::optional<std::string> daemonFailureReasonKey(const std::optional<std::string>& code) {
  if (code == kDaemonPermissionDenied) return std::string(TrKey("linux_daemon_access_denied"));
  if (code == kDaemonUnavailable) return std::string(TrKey("linux_daemon_not_running"));
  return std::nullopt;
}

DaemonPresence& DaemonPresence::instance() { return *slot(); }

void DaemonPresence::resetForTest() { slot() = std::make_unique<DaemonPresence>(); }

DaemonPresence::~DaemonPresence() { unwatch(); }

// The unknown state is not missing, so nothing is reported before a first connect.
bool DaemonPresence::missing() const {
  return state_.value() == DaemonPresenceState::notRunning ||
         state_.value() == DaemonPresenceState::accessDenied;
}

std::optional<std::string> DaemonPresence::reasonKey() const {
  switch (state_.value()) {
    case DaemonPresenceState::notRunning:
      return daemonFailureReasonKey(std::string(kDaemonUnavailable));
    case DaemonPresenceState::accessDenied:
      return daemonFailureReasonKey(std::string(kDaemonPermissionDenied));
    case DaemonPresenceState::unknown:
    case DaemonPresenceState::answering:
      break;
  }
  return std::nullopt;
}

void DaemonPresence::noteConnect(const std::string& path,
                                 const std::optional<std::string>& failureCode) {
  // A call that went out before the socket's path changed speaks of another socket.
  if (path != DaemonClient::socketPath()) return;
  const DaemonPresenceState next = stateFor(failureCode);
  // The socket's path is watched both ways: its removal is a daemon that stopped, its return a
  // daemon that started again.
  watch(path);
  // Going from unknown to answering keeps the cached status; going from notRunning to answering
  // clears it, as does a change to either missing state.
  if (next != state_.value()) {
    // A status read before the daemon left, or while it was away, speaks of a daemon that is no
    // more.
    if (next != DaemonPresenceState::answering || missing()) {
      LinuxDaemonVPNProtocol::clearStatusCache();
    }
    logLine(LogLevel::info,
            std::string("[daemon] ") +
                (next == DaemonPresenceState::answering ? "answering on " : "missing on ") + path);
  }
  // Comes last, so whoever reacts to the new state finds the watch renewed and the stale status
  // gone.
  state_.setValue(next);
}

void DaemonPresence::noteConnectOutcome(const std::string& path,
                                        const DaemonConnectOutcome& outcome) {
  if (outcome.connection) {
    noteConnect(path, std::nullopt);
    return;
  }
  noteConnect(path,
              std::string(outcome.accessDenied ? kDaemonPermissionDenied : kDaemonUnavailable));
}

Task<void> DaemonPresence::recheck() {
  // One restart of the daemon can fire several events in a row; those that arrive while a status
  // call runs share it. The first time, recheck_ is not yet valid.
  if (recheck_.valid() && !recheck_.done()) return recheck_;
  recheck_ = askDaemon();
  return recheck_;
}

void DaemonPresence::watch(const std::string& path) {
  // Each accepted report comes through here, so a live monitor on the same path is kept. After a
  // failed attempt monitor_ is null and the next report tries again.
  if (monitor_ && watchedPath_ == path) return;
  unwatch();
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  monitor_ = g_file_monitor_file(file, G_FILE_MONITOR_NONE, nullptr, &error);
  g_object_unref(file);
  if (!monitor_) {
    // The callers' own polls still find out, only later.
    logLine(LogLevel::debug, std::string("[daemon] cannot watch ") + path + ": " +
                                 (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    return;
  }
  watchedPath_ = path;
  g_signal_connect(monitor_, "changed", G_CALLBACK(&DaemonPresence::onSocketChanged), this);
}

void DaemonPresence::unwatch() {
  if (!monitor_) return;
  // The handler holds a raw pointer to this object. Releasing the monitor would not remove it if
  // something else still held a reference, so it is disconnected first.
  g_signal_handlers_disconnect_by_data(monitor_, this);
  g_file_monitor_cancel(monitor_);
  g_object_unref(monitor_);
  monitor_ = nullptr;
  watchedPath_.clear();
}

void DaemonPresence::onSocketChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event,
                                     gpointer self) {
  // Attribute changes count because new permissions on the socket can turn a refused connect into
  // an accepted one.
  if (event != G_FILE_MONITOR_EVENT_CREATED && event != G_FILE_MONITOR_EVENT_DELETED &&
      event != G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED) {
    return;
  }
  spawn(static_cast<DaemonPresence*>(self)->recheck(), "daemon recheck");
}

}  // namespace quelvo
