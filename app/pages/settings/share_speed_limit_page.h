#pragma once
// The owner's caps on one share: the guest-wide limit and one per guest device, with whether each
// device's cap is in force and, where the device's protocol cannot take one, the way to recreate
// the service.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "models/service_share.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeShareSpeedLimitPage(ShareSpeedLimitPageArgs args);

}  // namespace quelvo
