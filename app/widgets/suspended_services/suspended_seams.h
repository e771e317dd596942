#pragma once
// What the suspended services' views and the update banner reach outside themselves: the event
// facade, the service history page and the suspended notice's dismissals (installed by the
// composition; without them every service not being restored is listed).
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/checkout_orders.h"
#include "services/my_api/account_request_scope.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct HomeNoticeSeams {
  // AppActionEvents::send (name, properties, anywhere).
  Seam<void(std::string, nlohmann::ordered_json, bool)> sendEvent;
  // The "Service History Page" (context, scope, still current); none: nothing opens.
  Seam<void(BuildContext*, AccountRequestScope, std::function<bool()>)> openServiceHistory;
  // SuspendedNoticeDismissals::visible and ::dismiss.
  Seam<std::vector<SuspendedService>(std::vector<SuspendedService>)> suspendedVisible;
  Seam<void(std::vector<SuspendedService>)> suspendedDismiss;

  HomeNoticeSeams();
  static void resetForTest();
};
HomeNoticeSeams& homeNoticeSeams();

}  // namespace quelvo
