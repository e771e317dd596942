/*
 * Plays the tray watcher and the notification server on the bus at a given address. The
 * constructor starts a thread that connects, exports the objects and takes their names, and waits
 * until it reports ready. That thread then runs a GLib loop on its own context, where calls arrive
 * at the static handlers. What they record is guarded by a mutex or atomic, and the test reads
 * copies. Signals go the other way, sent from the calling thread over the same connection.
 */
#include "fake_desktop_bus.h"

#include <gio/gio.h>

#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quelvo::testing_support {

namespace {

// GDBus checks incoming calls against this description before the handler sees them, so the
// handler can read arguments by position and type. Replies must match it too.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// The argument order of Notify is what the handler's child indexes 0 to 6 rely on; the last input,
// index 7, is not read.
constexpr const char* kNotificationsXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// Replaceable and replacing, so a test never waits for the previous test's owner to leave.
bool requestName(GDBusConnection* bus, const char* name) {
  // In the D-Bus flags 7 is 1 + 2 + 4: allow replacement, replace the owner, do not queue. The
  // blocking call needs no running loop, which matters because the loop starts later.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name, 7u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr);
  if (!reply) return false;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // 1 means this connection is now the primary owner; other answers count as failure.
  return answer == 1;
}

}  // namespace

// GLib wants plain function pointers, so these are static and get the object as user data; being a
// friend, the struct reaches its private members.
struct FakeDesktopBusCalls {
  static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError**, gpointer data) {
    auto* self = static_cast<FakeDesktopBus*>(data);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
      return g_variant_new_boolean(self->hostRegistered_.load());
    }
    // Reached for ProtocolVersion, whose type "i" the value has to match.
    return g_variant_new_int32(0);
  }

  // Runs on the fake's own thread. A call must be answered exactly once on its path, or the caller
  // waits until its timeout.
  static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeDesktopBus*>(data);
    if (g_strcmp0(name, "Notify") == 0) {
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      // "&s" lends pointers into the parameters, so the texts are copied into strings below.
      g_variant_get_child(parameters, 0, "&s", &app);
      g_variant_get_child(parameters, 1, "u", &replaces);
      g_variant_get_child(parameters, 2, "&s", &icon);
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      ShownNotification shown{app, summary, body, replaces, 0, {}, {}};
      GVariantIter* actions = nullptr;
      g_variant_get_child(parameters, 5, "as", &actions);
      const gchar* action = nullptr;
      while (g_variant_iter_next(actions, "&s", &action)) shown.actions.emplace_back(action);
      g_variant_iter_free(actions);
      GVariant* hints = g_variant_get_child_value(parameters, 6);
      GVariantIter hintIter;
      g_variant_iter_init(&hintIter, hints);
      const gchar* hint = nullptr;
      GVariant* value = nullptr;
      // Unlike the name, the value comes with a reference of its own, which has to be dropped in
      // each round.
      while (g_variant_iter_next(&hintIter, "{&sv}", &hint, &value)) {
        shown.hints.emplace_back(hint);
        g_variant_unref(value);
      }
      g_variant_unref(hints);
      guint32 id = 0;
      {
        std::lock_guard lock(self->mutex_);
        // A replacement keeps its id but is still added as a new entry. Two notices get 1 and 2; a
        // third call replacing 1 is stored with id 1, and the next new one gets 4. Entries are not
        // removed, so new ids do not repeat.
        id = replaces ? replaces : static_cast<guint32>(self->shown_.size() + 1);
        shown.id = id;
        self->shown_.push_back(std::move(shown));
      }
      // Answered after the entry is stored, so a caller that has the id can rely on the record
      // being there.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (g_strcmp0(name, "GetCapabilities") == 0) {
      std::vector<const gchar*> caps{"body"};
      if (self->options_.actions) caps.push_back("actions");
      if (self->options_.bodyMarkup) caps.push_back("body-markup");
      // The "^as" format reads up to a null pointer, so the list must end with one.
      caps.push_back(nullptr);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps.data()));
    } else if (g_strcmp0(name, "CloseNotification") == 0) {
      // Records the request and sends no signal; a test that wants the server's answer calls
      // closeNotification().
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard lock(self->mutex_);
        self->closed_.push_back(id);
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_strcmp0(name, "RegisterStatusNotifierItem") == 0) {
      ++self->itemRegistrations_;
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_strcmp0(name, "GetServerInformation") == 0) {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }
};

FakeDesktopBus::FakeDesktopBus(const std::string& address, FakeDesktopBusOptions options)
    : options_(options), hostRegistered_(options.hostRegistered) {
  thread_ = std::thread([this, address] { run(address); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready_ && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  if (!ready_ || !failure_.empty()) {
    if (loop_) g_main_loop_quit(loop_);
    // Joined before the throw: the destructor does not run for an object whose constructor throws,
    // and destroying a joinable std::thread ends the process.
    if (thread_.joinable()) thread_.join();
    throw std::runtime_error("fake desktop bus: " +
                             (failure_.empty() ? std::string("no start") : failure_));
  }
}

FakeDesktopBus::~FakeDesktopBus() {
  // The quit is queued on the thread's context instead of being called from here. If the loop has
  // not started yet, the request waits for it, while a direct quit would be lost when the loop
  // starts.
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

std::vector<ShownNotification> FakeDesktopBus::notifications() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void FakeDesktopBus::run(std::string address) {
  context_ = g_main_context_new();
  // Must come before the objects are registered, because GDBus delivers their calls to the context
  // that is the thread's default at that time.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  GError* error = nullptr;
  // Opens a connection of its own, not the shared session one, so closing it later does not touch
  // the code under test.
  bus_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* watcher = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  GDBusNodeInfo* notifications = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
  static const GDBusInterfaceVTable vtable = {
      FakeDesktopBusCalls::method, FakeDesktopBusCalls::getProperty, nullptr, {}};
  if (!bus_) {
    failure_ = error ? error->message : "no connection";
    g_clear_error(&error);
  } else {
    if (options_.watcher) {
      // Registered before the name is requested, so a client that sees the name appear can call at
      // once.
      g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", watcher->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      if (!requestName(bus_, "org.kde.StatusNotifierWatcher")) failure_ = "watcher name not owned";
    }
    if (options_.notifications) {
      g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications",
                                        notifications->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      if (!requestName(bus_, "org.freedesktop.Notifications"))
        failure_ = "notifications name not owned";
    }
  }
  // Set after failure_ and bus_ have their values, because the constructor reads the outcome as
  // soon as it sees this flag.
  ready_ = true;
  // After a failure the loop is skipped and the cleanup below still runs, so the thread ends and
  // can be joined.
  if (bus_ && failure_.empty()) g_main_loop_run(loop_);
  if (bus_) {
    // Closing the connection also gives up its names, and clients see both services leave the bus.
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  g_dbus_node_info_unref(watcher);
  g_dbus_node_info_unref(notifications);
  g_main_context_pop_thread_default(context_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

std::vector<unsigned> FakeDesktopBus::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void FakeDesktopBus::invokeAction(unsigned id, const std::string& key) {
  g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", "ActionInvoked",
                                g_variant_new("(us)", id, key.c_str()), nullptr);
  // Flushed so that the signal has been written out when the call returns; the key is not compared
  // with the actions sent.
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

// Leaves closed_ alone, which holds the close requests of clients and not the closes reported by
// the server.
void FakeDesktopBus::closeNotification(unsigned id, unsigned reason) {
  g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", "NotificationClosed",
                                g_variant_new("(uu)", id, reason), nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

}  // namespace quelvo::testing_support
