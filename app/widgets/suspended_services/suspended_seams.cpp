/*
 * Gives each outside call of the suspended views a name and a default: events go on to
 * AppActionEvents, the visible list is filtered, and the history and dismiss defaults do nothing
 * until they are replaced.
 */
#include "widgets/suspended_services/suspended_seams.h"

#include <memory>

#include "services/telemetry/app_action_events.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {
// Without the dismissals every service not being restored is listed.
std::vector<SuspendedService> suspendedSeamsNotRestoring(std::vector<SuspendedService> services) {
  // Works on the by-value copy, so the caller's list stays as it is and the services that remain
  // keep their order.
  std::erase_if(services, [](const SuspendedService& s) { return s.restoring(); });
  return services;
}

}  // namespace

HomeNoticeSeams::HomeNoticeSeams()
    : sendEvent("AppActionEvents::send",
                [](std::string name, nlohmann::ordered_json props, bool anywhere) {
                  AppActionEvents::send(name, std::move(props), anywhere);
                }),
      openServiceHistory("Service History Page",
                         [](BuildContext*, AccountRequestScope, std::function<bool()>) {}),
      suspendedVisible("SuspendedNoticeDismissals::visible", suspendedSeamsNotRestoring),
      suspendedDismiss("SuspendedNoticeDismissals::dismiss", [](std::vector<SuspendedService>) {}) {
}

void HomeNoticeSeams::resetForTest() { renewProcessInstance<HomeNoticeSeams>(); }

HomeNoticeSeams& homeNoticeSeams() { return processInstance<HomeNoticeSeams>(); }

}  // namespace quelvo
