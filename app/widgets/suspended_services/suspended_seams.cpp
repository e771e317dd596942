#include "widgets/suspended_services/suspended_seams.h"

#include <memory>
#include <set>

#include "services/telemetry/app_action_events.h"

namespace quelvo {

namespace {
std::set<std::string>& dismissedIds() {
  static std::set<std::string> s;
  return s;
}

std::vector<SuspendedService> visibleOf(std::vector<SuspendedService> services) {
  std::vector<SuspendedService> out;
  bool anyShown = false;
  for (auto& s : services) {
    if (s.restoring()) continue;
    if (!dismissedIds().contains(s.id)) anyShown = true;
    out.push_back(std::move(s));
  }
  if (!anyShown) out.clear();
  return out;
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
      suspendedVisible("SuspendedNoticeDismissals::visible", visibleOf),
      suspendedDismiss("SuspendedNoticeDismissals::dismiss",
                       [](std::vector<SuspendedService> services) {
                         for (const auto& s : services) dismissedIds().insert(s.id);
                       }) {}

void HomeNoticeSeams::resetForTest() {
  suspendedSeamsSlot() = std::make_unique<HomeNoticeSeams>();
  dismissedIds().clear();
}

HomeNoticeSeams& homeNoticeSeams() {
  auto& s = suspendedSeamsSlot();
  if (!s) s = std::make_unique<HomeNoticeSeams>();
  return *s;
}

}  // namespace quelvo
