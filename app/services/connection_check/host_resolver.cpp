/*
 * Looks host names up through GIO and throws HostLookupFailed when that fails or takes too long.
 * resolves goes through the replaceable function in lookup(), so a substitute is held to the same
 * limit.
 */
#include "services/connection_check/host_resolver.h"

#include <memory>

#include "foundation/gio_async.h"
#include "foundation/scheduler.h"

namespace quelvo {

namespace {

Task<bool> systemHostLookup(std::string host) {
  auto cancellable = std::make_shared<Cancellable>();
  // Cancelling makes GIO finish the call with an error, so the coroutine wakes up and can release
  // what it holds.
  TimerHandle timer = scheduler().after(kHostLookupLimit, [cancellable] { cancellable->cancel(); });
  GResolver* resolver = g_resolver_get_default();
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    g_resolver_lookup_by_name_async(resolver, host.c_str(), cancellable->get(), cb, ud);
  });
  timer.cancel();
  GError* e = nullptr;
  GList* found = g_resolver_lookup_by_name_finish(resolver, r, &e);
  // g_resolver_get_default hands over a reference. It is dropped before the throw below, so that
  // both paths release it.
  g_object_unref(resolver);
  if (e != nullptr) {
    // A cancelled lookup is reported as a time-out, since the timer is what cancels it here.
    const bool timedOut = cancellable->cancelled();
    const std::string message = e->message ? e->message : "lookup failed";
    g_error_free(e);
    throw HostLookupFailed(timedOut ? "lookup timed out" : message);
  }
  const bool any = found != nullptr;
  g_resolver_free_addresses(found);
  co_return any;
}

}  // namespace

HostResolver::Lookup& HostResolver::lookup() {
  static Lookup fn = &systemHostLookup;
  return fn;
}

void HostResolver::resetForTest() { lookup() = &systemHostLookup; }

Task<bool> HostResolver::resolves(std::string host) {
  Task<bool> looking = lookup()(std::move(host));
  const std::optional<bool> answer = co_await withTimeout(std::move(looking), kHostLookupLimit);
  if (!answer) throw HostLookupFailed("lookup timed out");
  co_return *answer;
}

}  // namespace quelvo
