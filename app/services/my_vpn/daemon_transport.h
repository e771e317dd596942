#pragma once
// The socket side of DaemonClient, with its two seams: how a connection is opened and how the
// peer's user is read. Tests replace them (CI runs as root, so real refusals cannot be staged).
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_vpn/scoped_slot.h"

namespace quelvo {

using DaemonConnectionPtr = std::shared_ptr<GSocketConnection>;
DaemonConnectionPtr adoptDaemonConnection(GSocketConnection* connection);

struct DaemonConnectOutcome {
  DaemonConnectionPtr connection;  // set when connected
  bool accessDenied = false;       // the system refused this user (EACCES or EPERM)
  std::string error;               // the failure's text
};

// Opens a stream connection to the Unix socket at path; cancelled through the cancellable.
using DaemonConnector =
    std::function<Task<DaemonConnectOutcome>(const std::string& path, GCancellable*)>;
// The user id of the process at the other end; none when it cannot be read.
using DaemonPeerCredentials = std::function<std::optional<uint32_t>(GSocketConnection*)>;

Task<DaemonConnectOutcome> connectDaemonSocket(const std::string& path, GCancellable* cancellable);
std::optional<uint32_t> daemonSocketPeerUid(GSocketConnection* connection);

// Root on the default path; root or our own user on a path the environment chose.
bool daemonPeerTrusted(std::optional<uint32_t> peerUid, bool defaultPath, uint32_t ownUid);

const DaemonConnector& daemonConnector();
const DaemonPeerCredentials& daemonPeerCredentials();

// The seams' slots, for the scoped seams below only; everything else reads the two above.
DaemonConnector& daemonConnectorSlot();
DaemonPeerCredentials& daemonPeerCredentialsSlot();

// Installs a seam for its lifetime.
using ScopedDaemonConnector = ScopedSlot<DaemonConnector, daemonConnectorSlot>;
using ScopedDaemonPeerCredentials = ScopedSlot<DaemonPeerCredentials, daemonPeerCredentialsSlot>;

}  // namespace quelvo
