/*
 * Replaces GLib's process-wide default resolver with one that answers name lookups with the IPv4
 * loopback address, whatever the name. The synchronous and asynchronous lookups share
 * loopbackFor(); the asynchronous ones carry its result through a GTask from answer() to finish().
 * The scope object puts the former resolver back when it ends, so overlapping scopes must end in
 * reverse order.
 */
#include "test_resolver.h"

#include <gio/gio.h>

extern "C" {
typedef struct {
  GResolver parent;
} QuelvoLoopbackResolver;
typedef struct {
  GResolverClass parent_class;
} QuelvoLoopbackResolverClass;
}

G_DEFINE_TYPE(QuelvoLoopbackResolver, quelvo_loopback_resolver, G_TYPE_RESOLVER)

namespace {

GList* loopbackFor(GResolverNameLookupFlags flags) {
  // The one address on offer is IPv4, so an IPv6-only lookup comes back empty. Callers that pass
  // flags on turn that null into a NOT_FOUND error.
  if (flags & G_RESOLVER_NAME_LOOKUP_FLAGS_IPV6_ONLY) return nullptr;
  return g_list_append(nullptr, g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
}

void answer(GResolver* resolver, GResolverNameLookupFlags flags, GCancellable* cancellable,
            GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  if (GList* addresses = loopbackFor(flags)) {
    // The task owns the list until finish() hands it to the caller; the destroy function covers a
    // result that is not collected.
    g_task_return_pointer(task, addresses,
                          reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  } else {
    g_task_return_new_error(task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no IPv6 address");
  }
  g_object_unref(task);
}

GList* byName(GResolver*, const gchar*, GCancellable*, GError**) {
  // Default flags do not reach the null branch, so there is no error to set.
  return loopbackFor(G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT);
}

void byNameAsync(GResolver* r, const gchar*, GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
  answer(r, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, c, cb, d);
}

GList* finish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

GList* byNameWithFlags(GResolver*, const gchar*, GResolverNameLookupFlags flags, GCancellable*,
                       GError** error) {
  GList* list = loopbackFor(flags);
  if (!list) g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no IPv6 address");
  return list;
}

void byNameWithFlagsAsync(GResolver* r, const gchar*, GResolverNameLookupFlags flags,
                          GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
  answer(r, flags, c, cb, d);
}

}  // namespace

static void quelvo_loopback_resolver_class_init(QuelvoLoopbackResolverClass* klass) {
  GResolverClass* r = G_RESOLVER_CLASS(klass);
  r->lookup_by_name = byName;
  r->lookup_by_name_async = byNameAsync;
  r->lookup_by_name_finish = finish;
  r->lookup_by_name_with_flags = byNameWithFlags;
  r->lookup_by_name_with_flags_async = byNameWithFlagsAsync;
  r->lookup_by_name_with_flags_finish = finish;
}

static void quelvo_loopback_resolver_init(QuelvoLoopbackResolver*) {}

namespace quelvo::testing {

// g_resolver_get_default() returns a reference, which is kept until the destructor restores the
// resolver and releases it.
ScopedLoopbackResolver::ScopedLoopbackResolver() : previous_(g_resolver_get_default()) {
  GResolver* resolver = G_RESOLVER(g_object_new(quelvo_loopback_resolver_get_type(), nullptr));
  g_resolver_set_default(resolver);
  // The default slot holds its own reference, so the local one can go.
  g_object_unref(resolver);
}

ScopedLoopbackResolver::~ScopedLoopbackResolver() {
  g_resolver_set_default(previous_);
  g_object_unref(previous_);
}

}  // namespace quelvo::testing
