#include "composition/service_operations_wiring.h"

#include "pages/home/view/operation_home_card.h"
#include "pages/settings/server_settings_page.h"
#include "services/change_ip_action.h"
#include "services/change_ip_link_action.h"
#include "utils/my_navigator.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

Task<void> openChangeIpServerSettings(NavigatorState& root, ActiveServicePtr service) {
  auto pushed =
      MyNavigator::pushToRightRaw(root.context(), kServerSettingsPageRoute,
                                  make<ServerSettingsPage>(ServerSettingsPageArgs{
                                      .service = std::move(service), .openChangeIpOnStart = true}));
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
