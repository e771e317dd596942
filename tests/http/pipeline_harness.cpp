/*
 * Supplies the network ends that do not behave like a server: an address that refuses connections
 * and a listener that accepts them and then stays quiet, apart from an optional opening text. The
 * listener's callback runs from the main loop, so accepted() changes only while a test lets that
 * loop run.
 */
#include "pipeline_harness.h"

#include <gtest/gtest.h>

#include "fakes/refusing_base.h"

namespace quelvo::testing {

std::string refusingBase() { return fakes::refusingBase(); }

SilentServer::SilentServer(std::string opening)
    : service_(g_socket_service_new()), opening_(std::move(opening)) {
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port; the one actually chosen is read back from the
  // effective address.
  GSocketAddress* addr = g_inet_socket_address_new(lo, 0);
  GSocketAddress* effective = nullptr;
  g_socket_listener_add_address(G_SOCKET_LISTENER(service_), addr, G_SOCKET_TYPE_STREAM,
                                G_SOCKET_PROTOCOL_TCP, nullptr, &effective, nullptr);
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  g_object_unref(addr);
  g_object_unref(lo);
  g_signal_connect(service_, "incoming",
                   G_CALLBACK(+[](GSocketService*, GSocketConnection* c, GObject*, gpointer self) {
                     auto* s = static_cast<SilentServer*>(self);
                     // The extra reference keeps the connection open after the handler returns.
                     // Without it the client would see a close instead of silence.
                     s->held_.push_back(G_SOCKET_CONNECTION(g_object_ref(c)));
                     ++s->accepted_;
                     if (!s->opening_.empty()) {
                       g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(c)),
                                                 s->opening_.data(), s->opening_.size(), nullptr,
                                                 nullptr, nullptr);
                     }
                     return TRUE;
                   }),
                   this);
  g_socket_service_start(service_);
}

SilentServer::~SilentServer() {
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  for (auto* c : held_) {
    g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
    g_object_unref(c);
  }
  // The handler was connected with this object as its data, so it is removed before the object
  // goes away, even if something else still holds the service.
  g_signal_handlers_disconnect_by_data(service_, this);
  g_object_unref(service_);
}

std::string SilentServer::httpBase() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/api";
}

std::string SilentServer::httpsBase() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/api";
}

}  // namespace quelvo::testing
