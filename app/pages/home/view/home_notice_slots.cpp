/*
 * Fills home's view seams with builders for the notices, suspended services and update banner, so
 * home can draw them without naming their widgets. installHomeNoticeSlots must run before home
 * asks those seams for a widget. The builders mostly move their arguments into the widgets; the
 * suspended card also ties its callbacks to the state it was built from, so that a press on an
 * outdated card can be recognised.
 */
#include "pages/home/view/home_notice_slots.h"

#include <algorithm>
#include <memory>

#include "localization/translations.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_view.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"
#include "widgets/home/update_available_banner.h"
#include "widgets/suspended_services/suspended_renewal.h"
#include "widgets/suspended_services/suspended_seams.h"
#include "widgets/suspended_services/suspended_views.h"
#include "widgets/vpn_provisioning_notice/vpn_provisioning_notice.h"

namespace quelvo {

namespace {
// Adapts a plain callback to the Task the section's onChanged expects. fn is taken by value so the
// coroutine owns it, and an empty one simply finishes.
Task<void> runThen(std::function<void()> fn) {
  if (fn) fn();
  co_return;
}

// Both checks run when the task starts, which may be long after the renewal that asked for it
// began.
Task<void> reloadSuspended(HomePageState* home, Alive alive) {
  if (!alive || !home->mounted()) co_return;
  Task<void> retrying = home->_retrySuspendedServices();
  co_await retrying;
}

// The suspended notice card when the suspended list leaves something to show.
Widget suspendedCard(BuildContext& context, HomePageState* home) {
  if (!home || !MyAPI::auth()) return Widget();
  const auto& s = home->model().suspended;
  // This filtered copy, not the full list, goes to the card and to onDismiss, so a dismissal
  // covers exactly the services that were on screen even if the model has changed meanwhile.
  std::vector<SuspendedService> shown = homeNoticeSeams().suspendedVisible(s._suspendedServices);
  if (shown.empty()) return Widget();
  const Alive alive = home->alive();
  const std::optional<AccountRequestScope> scope = s._suspendedScope;
  // Scope and generation are recorded at build time, giving the renewal something to compare the
  // model with later.
  const int64_t generation = s._suspendedGeneration;
  BuildContext* ctx = &context;
  return SuspendedNoticeCard(
      {.services = shown,
       .onRenew =
           [home, alive, scope, generation](SuspendedService service) {
             if (!alive || !home->mounted() || !home->buildContext()) return;
             // Tells the renewal whether its service still stands: home mounted, same session,
             // same generation, service still listed. A card built at generation 4 gets false once
             // the model is at 5, even if the service is still in the list. Without a recorded
             // scope the session test is skipped.
             const auto still = [home, alive, scope, generation, service] {
               if (!alive || !home->mounted() || (scope && !scope->isCurrentNativeSession())) {
                 return false;
               }
               const auto& now = home->model().suspended;
               return now._suspendedGeneration == generation &&
                      std::find(now._suspendedServices.begin(), now._suspendedServices.end(),
                                service) != now._suspendedServices.end();
             };
             spawn(renewSuspended(
                       static_cast<BuildContext*>(home->buildContext()), alive, service,
                       [home, alive] { return reloadSuspended(home, alive); }, scope, still),
                   "suspended renew");
           },
       .onDismiss =
           [home, alive, shown] {
             homeNoticeSeams().suspendedDismiss(shown);
             // The dismissal above is recorded even when home is gone; only the redraw needs a
             // mounted home.
             if (alive && home->mounted()) home->rebuild();
           },
       .onShowAll =
           [ctx, alive] {
             // ctx is the context the card was built with, held as a raw pointer, so it is used
             // only while home's token holds.
             if (alive) showHomeSuspendedSection(*ctx);
           }});
}
}  // namespace

void installHomeNoticeSlots() {
  HomeViewSeams& view = homeViewSeams();
  view.provisioningNotice.install(
      [](ActiveServicePtr service, std::string text, std::function<void()> refresh) -> Widget {
        if (!service) return Widget();
        std::shared_ptr<const ServiceProvisioning> record;
        // Uses shared_ptr's aliasing constructor: the record points at the provisioning inside the
        // service and shares the service's ownership, so it is not copied and keeps the whole
        // service alive.
        if (service->provisioning) record = {service, &*service->provisioning};
        // Keying by service id gives another service its own notice state instead of inheriting
        // the previous one's.
        return VpnProvisioningNotice({.key = Key("vpn-provisioning-" + service->id),
                                      .serviceId = service->id,
                                      .message = std::move(text),
                                      .provisioning = std::move(record),
                                      .onWaitPassed = std::move(refresh)});
      });
  view.suspendedServices.install([](SuspendedViewArgs a) {
    return SuspendedServices({.services = std::move(a.services),
                              .loading = a.retrying,
                              .loadFailed = a.failed,
                              .hasActiveServices = a.hasActive,
                              .onRetry = std::move(a.onRetry),
                              .loadRevision = a.revision,
                              .loadOwner = std::move(a.owner)});
  });
  view.suspendedSection.install([](SuspendedViewArgs a) {
    // Moved out first so that onChanged can hold its own copy and call it as often as the section
    // reports a change.
    auto retry = std::move(a.onRetry);
    return SuspendedServicesSection({.services = std::move(a.services),
                                     .loading = a.retrying,
                                     .onChanged = [retry] { return runThen(retry); },
                                     .accountScope = a.scope,
                                     .isCurrent = std::move(a.isCurrent)});
  });
  view.updateBanner.install([](UpdateBannerArgs a) {
    return UpdateAvailableBanner({.bottomGap = a.bottomGap,
                                  .sheetHeight = a.sheetHeight,
                                  .cardKey = a.cardKey,
                                  .hidden = a.hidden,
                                  .onLayoutChanged = std::move(a.onLayoutChanged)});
  });
  view.suspendedCard.install(
      [](HomeCardArgs a) { return a.context ? suspendedCard(*a.context, a.home) : Widget(); });
  AccountInfoApi::switchHooks().updateBannerEnabled = [](bool on, int64_t revision) {
    // The switch was answered for a particular account revision; one that arrives after the
    // account changed is ignored, so it cannot set the banner for the new account.
    if (revision == MyAPI::accountRevision().value()) {
      UpdateAvailableBannerSwitch::serverEnabled().setValue(on);
    }
  };
}

}  // namespace quelvo
