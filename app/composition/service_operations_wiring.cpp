/*
 * Installs a busy service's views on home and the ways a change-IP request reaches the service's
 * settings page.
 */
#include "composition/service_operations_wiring.h"

#include "pages/home/view/operation_home_card.h"
#include "services/change_ip_action.h"
#include "services/change_ip_link_action.h"
#include "services/page_route_args.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

Task<void> openChangeIpServerSettings(NavigatorState& root, ActiveServicePtr service) {
  // The arguments and the push task are locals of the coroutine, so they live until the awaited
  // push has finished.
  const ServerSettingsPageArgs args{.service = std::move(service), .openChangeIpOnStart = true};
  auto pushed = pages().openOn(root, kServerSettingsPageRoute, args);
  co_await pushed;
}

}  // namespace

void installServiceOperations() {
  installOperationHomeViews();
  ChangeIpAction::install();
  ChangeIpAction::openPage() = openChangeIpServerSettings;
  installChangeIpLinkAction();
}

}  // namespace quelvo
