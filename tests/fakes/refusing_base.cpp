/*
 * Picks a free loopback port once per process, keeps it bound without listening, and builds the
 * same URL from it on every call.
 */
#include "fakes/refusing_base.h"

#include <gio/gio.h>

#include <stdexcept>

namespace quelvo::fakes {

std::string refusingBase() {
  // One socket for the whole process, bound without address reuse and never closed.
  static const int port = [] {
    GSocket* s =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose; the real number is read back after the bind.
    GSocketAddress* addr = g_inet_socket_address_new(lo, 0);
    const bool bound = s && g_socket_bind(s, addr, FALSE, nullptr);
    g_object_unref(addr);
    g_object_unref(lo);
    // A throw leaves the static uninitialised, so the next call tries again.
    if (!bound) throw std::runtime_error("no loopback port for a refusing base");
    GSocketAddress* local = g_socket_get_local_address(s, nullptr);
    const int p = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
    g_object_unref(local);
    return p;
  }();
  return "http://127.0.0.1:" + std::to_string(port) + "/api";
}

}  // namespace quelvo::fakes
