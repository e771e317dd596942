/*
 * Supplies GIO with an address object whose enumerator looks up the host name once, keeps a single
 * IPv4 address and hands it out with the port. The lookup waits for the first request for an
 * address, which may be blocking or asynchronous; both ways share takeAddresses and nextAddress
 * and so give the same results. After that address the enumerator answers null without an error,
 * which tells GIO that the list has ended.
 */
#include "features/best_location/ipv4_only_address.h"

#include <gio/gio.h>

extern "C" {
// GObject needs the parent instance as the first member, since pointers to the two are cast to
// each other. Host and port stay in the GNetworkAddress part.
typedef struct {
  GNetworkAddress parent;
} QuelvoIpv4Address;
typedef struct {
  GNetworkAddressClass parent_class;
} QuelvoIpv4AddressClass;

// The state of one enumeration. It is not shared between connection attempts, so a new enumeration
// looks the name up again.
typedef struct {
  GSocketAddressEnumerator parent;
  gchar* host;
  guint16 port;
  GList* addresses;  // GInetAddress, owned
  // A borrowed position inside addresses, null at the end; it must not be freed.
  GList* next;
  gboolean resolved;
} QuelvoIpv4Enumerator;
typedef struct {
  GSocketAddressEnumeratorClass parent_class;
} QuelvoIpv4EnumeratorClass;
}

static void quelvo_ipv4_address_connectable_init(GSocketConnectableIface* iface);

// GNetworkAddress already implements this interface; implementing it again replaces just the
// functions set in the init function, and the others stay the parent's.
G_DEFINE_TYPE_WITH_CODE(QuelvoIpv4Address, quelvo_ipv4_address, G_TYPE_NETWORK_ADDRESS,
                        G_IMPLEMENT_INTERFACE(G_TYPE_SOCKET_CONNECTABLE,
                                              quelvo_ipv4_address_connectable_init))
G_DEFINE_TYPE(QuelvoIpv4Enumerator, quelvo_ipv4_enumerator, G_TYPE_SOCKET_ADDRESS_ENUMERATOR)

namespace {

void setNoAddress(GError** error, const gchar* host) {
  g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No IPv4 address for %s", host);
}

// Takes the resolver's answer; false (and the error set) when it holds no address.
gboolean takeAddresses(QuelvoIpv4Enumerator* self, GList* list, GError* lookupError,
                       GError** error) {
  // Set before the outcome is known, so a failed lookup is not repeated: the next call finds no
  // address and reports the end.
  self->resolved = TRUE;
  // Cancellation is passed on unchanged so that the caller can tell it from a missing address. The
  // error's ownership moves with it. Other lookup errors are freed and end as "not found", because
  // the list is then empty.
  if (lookupError && g_error_matches(lookupError, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_propagate_error(error, lookupError);
    return FALSE;
  }
  if (lookupError) g_error_free(lookupError);
  // Only the first IPv4 address is tried: the fallback is one more attempt, not a walk.
  for (GList* l = list; l && !self->addresses; l = l->next) {
    auto* address = G_INET_ADDRESS(l->data);
    if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4)
      self->addresses = g_list_append(self->addresses, g_object_ref(address));
  }
  // Freeing the list drops the resolver's references; the chosen address survives through the
  // reference taken in the loop.
  g_resolver_free_addresses(list);
  self->next = self->addresses;
  if (!self->addresses) {
    setNoAddress(error, self->host);
    return FALSE;
  }
  return TRUE;
}

// Returns a new socket address that the caller owns and moves the position on, so the call after
// the last address gives null.
GSocketAddress* nextAddress(QuelvoIpv4Enumerator* self) {
  if (!self->next) return nullptr;
  auto* address = G_INET_ADDRESS(self->next->data);
  self->next = self->next->next;
  return g_inet_socket_address_new(address, self->port);
}

// The blocking form: the first call waits for the resolver on the calling thread.
GSocketAddress* enumeratorNext(GSocketAddressEnumerator* enumerator, GCancellable* cancellable,
                               GError** error) {
  auto* self = reinterpret_cast<QuelvoIpv4Enumerator*>(enumerator);
  if (!self->resolved) {
    GResolver* resolver = g_resolver_get_default();
    GError* lookupError = nullptr;
    GList* list = g_resolver_lookup_by_name_with_flags(
        resolver, self->host, G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY, cancellable, &lookupError);
    g_object_unref(resolver);
    if (!takeAddresses(self, list, lookupError, error)) return nullptr;
  }
  return nextAddress(self);
}

void enumeratorNextAsync(GSocketAddressEnumerator* enumerator, GCancellable* cancellable,
                         GAsyncReadyCallback callback, gpointer data) {
  auto* self = reinterpret_cast<QuelvoIpv4Enumerator*>(enumerator);
  // The task holds a reference to the enumerator, which keeps self alive until the resolver
  // answers. The task's own reference travels as user data and is released at the end of the
  // callback.
  GTask* task = g_task_new(enumerator, cancellable, callback, data);
  if (self->resolved) {
    g_task_return_pointer(task, nextAddress(self), g_object_unref);
    g_object_unref(task);
    return;
  }
  GResolver* resolver = g_resolver_get_default();
  g_resolver_lookup_by_name_with_flags_async(
      resolver, self->host, G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GTask* task = G_TASK(data);
        auto* self = reinterpret_cast<QuelvoIpv4Enumerator*>(g_task_get_source_object(task));
        GError* lookupError = nullptr;
        GList* list =
            g_resolver_lookup_by_name_with_flags_finish(G_RESOLVER(source), result, &lookupError);
        GError* error = nullptr;
        if (takeAddresses(self, list, lookupError, &error)) {
          g_task_return_pointer(task, nextAddress(self), g_object_unref);
        } else {
          // The task takes ownership of the error, so it is not freed here.
          g_task_return_error(task, error);
        }
        g_object_unref(task);
      },
      task);
  g_object_unref(resolver);
}

GSocketAddress* enumeratorNextFinish(GSocketAddressEnumerator*, GAsyncResult* result,
                                     GError** error) {
  return static_cast<GSocketAddress*>(g_task_propagate_pointer(G_TASK(result), error));
}

GSocketAddressEnumerator* enumerate(GSocketConnectable* connectable) {
  auto* network = G_NETWORK_ADDRESS(connectable);
  auto* self =
      static_cast<QuelvoIpv4Enumerator*>(g_object_new(quelvo_ipv4_enumerator_get_type(), nullptr));
  // The name is copied, so the enumerator does not depend on the address object staying alive.
  self->host = g_strdup(g_network_address_get_hostname(network));
  self->port = g_network_address_get_port(network);
  return G_SOCKET_ADDRESS_ENUMERATOR(self);
}

}  // namespace

static void quelvo_ipv4_address_connectable_init(GSocketConnectableIface* iface) {
  iface->enumerate = enumerate;
  // Straight to the host: the IPv4 path is the way round a broken network, not through a proxy.
  iface->proxy_enumerate = enumerate;
}

static void quelvo_ipv4_address_class_init(QuelvoIpv4AddressClass*) {}
static void quelvo_ipv4_address_init(QuelvoIpv4Address*) {}

// Frees the list together with the references it holds, then lets the parent class finish; the
// parent's finalize must come last because it ends the life of the instance.
static void quelvo_ipv4_enumerator_finalize(GObject* object) {
  auto* self = reinterpret_cast<QuelvoIpv4Enumerator*>(object);
  g_free(self->host);
  g_list_free_full(self->addresses, g_object_unref);
  G_OBJECT_CLASS(quelvo_ipv4_enumerator_parent_class)->finalize(object);
}

static void quelvo_ipv4_enumerator_class_init(QuelvoIpv4EnumeratorClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quelvo_ipv4_enumerator_finalize;
  auto* e = G_SOCKET_ADDRESS_ENUMERATOR_CLASS(klass);
  e->next = enumeratorNext;
  // This and next_finish belong together: the finish function expects the GTask that
  // enumeratorNextAsync created.
  e->next_async = enumeratorNextAsync;
  e->next_finish = enumeratorNextFinish;
}

// Nothing to set: GObject hands out zero-filled instances, so host and the lists start null and
// resolved starts FALSE.
static void quelvo_ipv4_enumerator_init(QuelvoIpv4Enumerator*) {}

namespace quelvo {

GSocketConnectable* newIpv4OnlyAddress(const std::string& host, uint16_t port) {
  // The port is widened because the property is an unsigned int read from variable arguments; the
  // null ends the property list.
  return G_SOCKET_CONNECTABLE(g_object_new(quelvo_ipv4_address_get_type(), "hostname", host.c_str(),
                                           "port", static_cast<guint>(port), nullptr));
}

}  // namespace quelvo
