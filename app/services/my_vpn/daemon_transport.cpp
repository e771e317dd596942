/*
 * Opens a Unix socket connection through GIO, reads the user id at its other end and judges that
 * id. GIO failures come back as values, an outcome with a text or an empty optional. The opener
 * and the id reader sit in static slots, filled with the real functions on first use.
 */
#include "services/my_vpn/daemon_transport.h"

#include <gio/gunixsocketaddress.h>

#include "foundation/gio_async.h"

namespace quelvo {

// Takes over the caller's reference without adding one; the last shared_ptr copy to go releases
// it.
DaemonConnectionPtr adoptDaemonConnection(GSocketConnection* connection) {
  if (!connection) return nullptr;
  return DaemonConnectionPtr(connection, [](GSocketConnection* c) { g_object_unref(c); });
}

Task<DaemonConnectOutcome> connectDaemonSocket(const std::string& path, GCancellable* cancellable) {
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(address), cancellable, cb, ud);
  });
  GError* error = nullptr;
  GSocketConnection* connection = g_socket_client_connect_finish(client, r, &error);
  g_object_unref(address);
  g_object_unref(client);
  DaemonConnectOutcome out;
  if (connection) {
    out.connection = adoptDaemonConnection(connection);
  } else {
    // g_error_matches answers false for a null error, so the flag needs no check of its own.
    out.accessDenied = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED);
    out.error = error ? error->message : "connect failed";
    if (error) g_error_free(error);
  }
  co_return out;
}

std::optional<uint32_t> daemonSocketPeerUid(GSocketConnection* connection) {
  if (!connection) return std::nullopt;
  GSocket* socket = g_socket_connection_get_socket(connection);
  GError* error = nullptr;
  GCredentials* credentials = g_socket_get_credentials(socket, &error);
  if (!credentials) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  // Failure is read from `error`, not from the returned id, whose failure value would turn into a
  // large number in the cast.
  const uid_t uid = g_credentials_get_unix_user(credentials, &error);
  g_object_unref(credentials);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return static_cast<uint32_t>(uid);
}

// User 0 passes on either kind of path. With own id 1000, a peer of 1000 passes when `defaultPath`
// is false and fails when it is true; a peer of 1001 fails both ways, as does an unread id.
bool daemonPeerTrusted(std::optional<uint32_t> peerUid, bool defaultPath, uint32_t ownUid) {
  if (!peerUid) return false;
  if (*peerUid == 0) return true;
  return !defaultPath && *peerUid == ownUid;
}

DaemonConnector& daemonConnectorSlot() {
  static DaemonConnector slot = connectDaemonSocket;
  return slot;
}

DaemonPeerCredentials& daemonPeerCredentialsSlot() {
  static DaemonPeerCredentials slot = daemonSocketPeerUid;
  return slot;
}

const DaemonConnector& daemonConnector() { return daemonConnectorSlot(); }
const DaemonPeerCredentials& daemonPeerCredentials() { return daemonPeerCredentialsSlot(); }

}  // namespace quelvo
