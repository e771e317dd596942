#pragma once
// The settings page of one service: its place, addresses and renewal, what runs on its server,
// and the server operations its kind allows. A free service gets only the free tariff page. The
// page closes with a ServiceSettingsResult (see server_settings_rows.h) that openers merge.
#include <chrono>
#include <memory>
#include <optional>

#include "models/active_service.h"
#include "pages/settings/server_settings_rows.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

class ServerSettingsPage : public StatefulWidget {
 public:
  explicit ServerSettingsPage(ServerSettingsPageArgs args) : args(std::move(args)) {}
  ServerSettingsPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ServerSettingsPage"; }
};

Widget MakeServerSettingsPage(ActiveServicePtr service);

// What the restart status line shows.
enum class RestartUi {
  running,
  slow,
  done,
  failed,
  rebootFailed,
  tooSoon,
  otherOperation,
  notReady,
  unavailable,
  unreachable,
};

}  // namespace quelvo
