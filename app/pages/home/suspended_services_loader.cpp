/*
 * Reads the account's suspended services and stores the result in the page model if the read is
 * still the latest and the account and session have not changed. The retry wraps the same read
 * with a flag that blocks a second retry.
 */
#include "pages/home/suspended_services_loader.h"

#include "services/my_api/my_api.h"
#include "services/my_api/suspended_services_api.h"
#include "services/service_place.h"

namespace quelvo {

Task<void> SuspendedServicesLoader::_loadSuspendedServices() {
  if (!ctx_.alive() || !MyAPI::auth()) co_return;
  const Alive alive = ctx_.alive();
  HomeContext* ctx = &ctx_;
  auto& m = ctx_.model();
  const int64_t accountLoad = m.trial._accountLoadGeneration;
  const int64_t accountRevision = MyAPI::accountRevision().value();
  const std::string owner = homeTokenOwner();
  const auto scope = MyAPI::captureAccountRequestScope();
  // The latest call wins: if read 5 starts while read 4 is waiting, read 4 finds 5 here on its
  // return and is dropped, whichever answers first.
  const int64_t generation = ++m.suspended._suspendedGeneration;
  const auto current = [alive, ctx, scope, generation, accountLoad, accountRevision, owner] {
    return bool(alive) && scope.isCurrentNativeSession() &&
           ctx->model().suspended._suspendedGeneration == generation &&
           ctx->model().trial._accountLoadGeneration == accountLoad && MyAPI::auth() &&
           MyAPI::accountRevision().value() == accountRevision && homeTokenOwner() == owner;
  };
  SuspendedServicesArgs args;
  args.accountScope = scope;
  // The request gets the same test that guards the result, so it can notice early that it is
  // outdated.
  args.isCurrent = [current]() -> std::optional<bool> { return current(); };
  const auto read = SuspendedServicesApi::getSuspendedServices(std::move(args));
  const auto list = co_await read;
  if (!current()) co_return;
  ctx_.rebuild([&] {
    auto& s = ctx_.model().suspended;
    s._suspendedLoading = false;
    // No value means the read failed, and the earlier list stays in place; an empty list is a
    // success and replaces it.
    s._suspendedFailed = !list.has_value();
    s._suspendedRevision = accountRevision;
    s._suspendedOwner = owner;
    if (list) {
      // A new sign-in starts the section over.
      if (!s._suspendedScope || !s._suspendedScope->isCurrentNativeSession()) {
        // The first successful read raises the key too, while later reads in the same session
        // leave it alone.
        ++s._suspendedSectionKey;
      }
      // Replaced only after the check above, which needs the scope of the previous successful
      // read.
      s._suspendedScope = scope;
      s._suspendedServices = *list;
    }
  });
  // The section names its places in the interface language once the catalogue is in.
  if (list && !list->empty()) spawn(ServicePlaceCatalog::warm(), "suspended service places");
}

Task<void> SuspendedServicesLoader::_retrySuspendedServices() {
  auto& s = ctx_.model().suspended;
  if (s._suspendedRetrying || !ctx_.alive() || !MyAPI::auth()) co_return;
  const Alive alive = ctx_.alive();
  ctx_.rebuild([&] { s._suspendedRetrying = true; });
  std::exception_ptr error;
  try {
    const auto load = _loadSuspendedServices();
    co_await load;
  } catch (...) {
    error = std::current_exception();
  }
  // The flag is lowered before the error goes on, so a failed retry can be repeated.
  if (alive) ctx_.rebuild([&] { ctx_.model().suspended._suspendedRetrying = false; });
  if (error) std::rethrow_exception(error);
}

}  // namespace quelvo
