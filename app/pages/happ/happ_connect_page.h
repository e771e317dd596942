#pragma once
// Connects a service of the account to the outside proxy app "Happ": the user picks a service,
// imports its subscription link into Happ (or copies it, or scans its QR code), sees and unlinks
// the devices that use it, rotates it, sees its routes and buys the all-routes upgrade. An
// account without a paid link sees a paywall that sells one. Pushed under the route name "Happ
// Connect Page".
#include <memory>
#include <optional>
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

class HappConnectPage : public StatefulWidget {
 public:
  // The service to show first; none: the first paid one.
  std::optional<std::string> serviceId;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "HappConnectPage"; }
};

Widget MakeHappConnectPage(std::optional<std::string> serviceId = std::nullopt);

}  // namespace quelvo
