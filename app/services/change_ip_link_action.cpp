/*
 * Turns a link's change-IP target into a queued request and reports whether the link was handled.
 * A target other than "auto" goes straight to the start-up's enqueue seam. "auto" needs a
 * signed-in account and its service list, then queues the sole service or the one picked in a
 * dialog.
 */
#include "services/change_ip_link_action.h"

#include <any>
#include <optional>

#include "localization/translations.h"
#include "models/service_location_label.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/notifications/notification_seams.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

// True means the enqueue finished, not that the id was accepted, as the seam returns no verdict.
Task<bool> enqueueChangeIpThrough(std::string id) {
  auto enqueuing = startupSeams().enqueueChangeIp(std::move(id));
  co_await enqueuing;
  co_return true;
}

}  // namespace

std::vector<std::string> changeIpPickLabels(const ActiveServiceList& services) {
  // Labels are matched to services by index, so this relies on one label per service, in the same
  // order.
  const auto labels = serviceLocationLabels(services, Translations::language());
  std::vector<std::string> out;
  for (size_t i = 0; i < services.size(); ++i) {
    const ServiceLocationLabel& l = labels[i];
    std::string text = l.name;
    if (l.city && !l.city->empty()) text += ", " + *l.city;
    if (l.label && !l.label->empty()) text += " · " + *l.label;
    if (services[i] && services[i]->ipv4 && !services[i]->ipv4->empty())
      text += " · " + *services[i]->ipv4;
    out.push_back(std::move(text));
  }
  return out;
}

Task<bool> openChangeIpFromLink(std::string target) {
  if (target != "auto") {
    auto enqueuing = enqueueChangeIpThrough(std::move(target));
    co_return co_await enqueuing;
  }
  if (!MyAPI::auth()) co_return false;
  auto reading = ActiveServicesApi::getActiveServices();
  const DataOrFailure<ActiveServiceList> read = co_await reading;
  ActiveServiceList services;
  // Null entries go first, so the count, the dialog's rows and the picked index refer to the same
  // list. A read without a value counts as an empty list.
  for (const ActiveServicePtr& s : read.value().value_or(ActiveServiceList{})) {
    if (s) services.push_back(s);
  }
  if (services.empty()) co_return false;
  if (services.size() == 1) {
    auto enqueuing = enqueueChangeIpThrough(services.front()->id);
    co_return co_await enqueuing;
  }
  NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
  if (root == nullptr || !root->mounted()) co_return false;
  auto asking = resultAs<size_t>(pages().openOn(
      *root, kChangeIpPickDialogRoute, ChangeIpPickArgs{.labels = changeIpPickLabels(services)}));
  const std::optional<size_t> picked = co_await asking;
  // The bounds check protects the lookup below: with 3 services, an index of 3 is treated like a
  // closed dialog.
  if (!picked || *picked >= services.size()) co_return true;
  auto enqueuing = enqueueChangeIpThrough(services[*picked]->id);
  co_return co_await enqueuing;
}

static Task<bool> changeIpLinkSeam(std::string target) {
  return openChangeIpFromLink(std::move(target));
}

void installChangeIpLinkAction() {
  notificationSeams().openChangeIpFromLink.install(changeIpLinkSeam);
}

}  // namespace quelvo
