#include "widgets/suspended_services/suspended_seams.h"

#include <memory>

#include "services/telemetry/app_action_events.h"

namespace quelvo {

namespace {
// Without the dismissals every service not being restored is listed.
std::vector<SuspendedService> suspendedSeamsNotRestoring(std::vector<SuspendedService> services) {
  std::erase_if(services, [](const SuspendedService& s) { return s.restoring(); });
  return services;
}

std::unique_ptr<HomeNoticeSeams>& suspendedSeamsSlot() {
  static std::unique_ptr<HomeNoticeSeams> s;
  return s;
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

void HomeNoticeSeams::resetForTest() { suspendedSeamsSlot() = std::make_unique<HomeNoticeSeams>(); }

HomeNoticeSeams& homeNoticeSeams() {
  auto& s = suspendedSeamsSlot();
  if (!s) s = std::make_unique<HomeNoticeSeams>();
  return *s;
}

}  // namespace quelvo
