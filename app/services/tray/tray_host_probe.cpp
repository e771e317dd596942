/*
 * Asks the session bus, over a connection of its own, whether something can display a tray icon.
 * hostRegistered() puts two questions in turn, first whether the watcher name is owned and then
 * whether a host is registered with it, and stops at the first missing or negative answer. Each
 * question runs under a time limit and keeps the connection referenced, so destroying the probe
 * midway leaves no dangling pointer.
 */
#include "services/tray/tray_host_probe.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>

#include "foundation/gio_async.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

constexpr Duration kQuestionLimit{2000};

// One call; the reply's variant, or null on any error. Holds the connection while it runs.
Task<GVariant*> call(GDBusConnection* bus, const char* name, const char* path,
                     const char* interface, const char* method, GVariant* parameters,
                     const char* replyType) {
  g_object_ref(bus);
  GioResult result = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    // NO_AUTO_START keeps a mere question from launching the service. The call takes over the
    // floating reference of the parameters, so callers do not release them.
    g_dbus_connection_call(bus, name, path, interface, method, parameters,
                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           static_cast<int>(kQuestionLimit.count()), nullptr, cb, ud);
  });
  GVariant* reply = g_dbus_connection_call_finish(bus, result, nullptr);
  g_object_unref(bus);
  co_return reply;
}

// The caller owns a non-null reply and must unref it. Null stands for both an error and a timeout.
Task<GVariant*> callWithin(GDBusConnection* bus, const char* name, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           const char* replyType) {
  auto inner = call(bus, name, path, interface, method, parameters, replyType);
  auto answer = co_await withTimeout(inner, kQuestionLimit);
  if (!answer) {
    // The call ends on its own (GDBus has the same limit); drop its reply then.
    spawn(
        [](Task<GVariant*> late) -> Task<void> {
          // The timeout ends the waiting, not the call, so a reply that comes later still needs an
          // owner to release it.
          if (GVariant* v = co_await late) g_variant_unref(v);
        }(inner),
        "tray host probe");
    co_return nullptr;
  }
  co_return *answer;
}

}  // namespace

std::unique_ptr<TrayHostProbe> TrayHostProbe::open() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    std::string message = error ? error->message : "no session bus";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  // A connection from an address is private, unlike the shared one of g_bus_get(), so the
  // destructor can close it without affecting other users. The message bus flag makes GDBus
  // perform the Hello handshake that a bus expects.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus) {
    std::string message = error ? error->message : "session bus refused";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  // Losing the session bus must not end the process.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return std::unique_ptr<TrayHostProbe>(new TrayHostProbe(bus));
}

TrayHostProbe::~TrayHostProbe() {
  // Without a callback the close is started and not waited for.
  g_dbus_connection_close(bus_, nullptr, nullptr, nullptr);
  g_object_unref(bus_);
}

Task<bool> TrayHostProbe::hostRegistered() {
  // The question holds its own reference: the probe may be gone before the answers come.
  const std::shared_ptr<GDBusConnection> bus(G_DBUS_CONNECTION(g_object_ref(bus_)), g_object_unref);
  // This goes to the bus itself, which can answer even when no watcher exists.
  GVariant* owned = co_await callWithin(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), "(b)");
  if (!owned) co_return false;
  gboolean hasOwner = FALSE;
  g_variant_get(owned, "(b)", &hasOwner);
  g_variant_unref(owned);
  if (!hasOwner) co_return false;

  GVariant* reply = co_await callWithin(
      bus.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      "(v)");
  if (!reply) co_return false;
  GVariant* value = nullptr;
  // "v" unpacks the boxed value as a new reference, released separately from the reply.
  g_variant_get(reply, "(v)", &value);
  // The type is checked first because g_variant_get_boolean() requires a boolean.
  bool registered =
      value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  co_return registered;
}

}  // namespace quelvo
