/*
 * Fills the seams of start-up, home and the assistant so that none of them has to know the others.
 * What the assistant needs from home goes through home's hook slots, which are read when a call
 * comes and not when the wiring is installed. Home may therefore appear later, or leave, without
 * the seams being installed again.
 */
#include "composition/oskel_wiring.h"

#include <vector>

#include "composition/oskel_connection_report.h"
#include "features/oskel/oskel_seams.h"
#include "features/oskel/oskel_trigger.h"
#include "features/oskel/oskel_workspace.h"
#include "pages/home/home_hook_slots.h"
#include "pages/home/view/home_view_seams.h"
#include "services/oskel_local_failure.h"
#include "services/startup/startup_seams.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

// Home's switch as it is now: none while home is absent.
Task<bool> oskelWiringSwitchProtocol(ActiveService service, VPNProtocolType protocol,
                                     OskelProtocolSwitchArgs args) {
  // The hook is copied out of its slot, so the one tested is the one called, even if the slot
  // changes while the switch is awaited.
  const auto switching = HomeHookSlots::instance().oskelSwitchProtocolHook.fn;
  if (!switching) co_return false;
  auto running =
      switching(std::move(service), protocol,
                OskelSwitchArgs{.originIsCurrent = std::move(args.originIsCurrent),
                                .onOwnershipCaptured = std::move(args.onOwnershipCaptured),
                                .onPendingCancellationCaptured =
                                    std::move(args.onPendingCancellationCaptured)});
  co_return co_await running;
}

}  // namespace

void installOskelWiring() {
  startupSeams().oskelWorkspace.install(
      [](Widget child) { return MakeOskelWorkspace(std::move(child)); });
  // The observer goes first among the root navigator's observers; those installed before stay.
  auto before = startupSeams().navigatorObservers.fallback();
  // The earlier provider is captured by value and asked again whenever the list is built. If it
  // gives a and b, the result is the assistant's observer, a, b. It has to be read before this
  // install, which puts the new provider into the same seam.
  startupSeams().navigatorObservers.install([before] {
    std::vector<NavigatorObserver*> observers{&oskelRouteObserver()};
    if (before)
      for (NavigatorObserver* o : before()) observers.push_back(o);
    return observers;
  });
  homeViewSeams().assistantTrigger.install([] { return MakeOskelTrigger(); });
  oskelSeams().connectionCheckReport.install(oskelConnectionCheckReport);
  installOskelLocalFailureCode();
  oskelSeams().selectedServiceId.install([]() -> std::optional<std::string> {
    // Without home's hook the answer is nullopt, so the assistant sees no selected service.
    const auto selected = HomeHookSlots::instance().oskelSelectedServiceIdHook.fn;
    return selected ? selected() : std::nullopt;
  });
  oskelSeams().switchProtocol.install(&oskelWiringSwitchProtocol);
  installOskelScreenPages();
}

}  // namespace quelvo
