#pragma once
// The owner's caps on one share: the guest-wide limit and one per guest device, with whether each
// device's cap is in force and, where the device's protocol cannot take one, the way to recreate
// the service.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "models/service_share.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

struct ShareSpeedLimitPageArgs {
  OutgoingShare share;
  std::optional<std::string> serviceId;  // the owner's service the caps apply to
  std::string vpnName;
  // Opens the owner's service for a reinstall from the given context; none when it cannot be
  // managed.
  std::function<void(BuildContext&)> recreate;
};

Widget MakeShareSpeedLimitPage(ShareSpeedLimitPageArgs args);

}  // namespace quelvo
