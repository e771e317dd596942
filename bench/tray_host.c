// bench_tray_host: a desktop tray on the session bus (a StatusNotifierWatcher with a host
// registered), so the client started hidden stays in the tray while its idle cost is measured.
// Serves until it is stopped. With BENCH_TRAY_MARK set, creates that file when an item registers.
#include <gio/gio.h>

// Owns the tray watcher's name on the session bus and answers callers with fixed values. The XML
// sets which methods and properties GDBus lets through; main parses it, onBus exports it with
// onCall and onGet behind it, and onLost ends the process. Registrations are not stored, so no
// state links one call to the next.
static const char* kXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

static void onCall(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface,
                   const gchar* method, GVariant* params, GDBusMethodInvocation* call,
                   gpointer data) {
  (void)bus, (void)sender, (void)path, (void)iface, (void)params, (void)data;
  const char* mark = g_getenv("BENCH_TRAY_MARK");
  // The mark is written before the reply goes out, so it does not trail the answer the item is
  // waiting for. A host registering leaves no mark.
  if (mark && g_strcmp0(method, "RegisterStatusNotifierItem") == 0)
    g_file_set_contents(mark, "", 0, NULL);
  g_dbus_method_invocation_return_value(call, NULL);
}

static GVariant* onGet(GDBusConnection* bus, const gchar* sender, const gchar* path,
                       const gchar* iface, const gchar* name, GError** error, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)iface, (void)error, (void)data;
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // RegisteredStatusNotifierItems ends here and reads as an empty array whatever has registered. A
  // property added to the XML needs its own branch above, or it would be answered with this type.
  return g_variant_new_strv(NULL, 0);
}

// GDBus calls this once connected but before it requests the name, so a client that sees the name
// appear finds the object already in place.
static void onBus(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)name;
  static const GDBusInterfaceVTable vtable = {onCall, onGet, NULL, {0}};
  GDBusNodeInfo* info = data;
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                    NULL, NULL, NULL);
}

// Also called when the bus cannot be reached, with bus null, so only the name is used.
static void onLost(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus, (void)data;
  g_printerr("bench_tray_host: could not own %s\n", name);
  exit(1);
}

int main(void) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 onBus, NULL, onLost, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
