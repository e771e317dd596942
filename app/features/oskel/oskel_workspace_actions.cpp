// What a card's button does: a screen opens on the root navigator (oskel_navigation.cpp), a
// connect, disconnect or protocol switch runs on the device; every other action is confirmed on
// the backend, refreshing the services after a service change.
#include "features/oskel/oskel_device_runs.h"
#include "features/oskel/oskel_workspace.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/stores/active_services_cache.h"

namespace quelvo {
namespace {

// Screens and confirms: a renewal or an order first reads the checkout facts, then a screen
// opens or the action is confirmed on the backend.
Task<void> oskelWorkspaceConfirmRun(_OskelWorkspaceState* state, Alive alive, OskelAction action) {
  OskelController& c = oskelController();
  const int64_t generation = c._generation;
  const nlohmann::json purpose = action.parameters.value("purpose", nlohmann::json());
  if (action.kind == "order_renew" || action.kind.starts_with("order_") ||
      (purpose.is_string() && purpose.get<std::string>() == "renewal")) {
    // The account's checkout facts are read before the confirm that needs them.
    auto resolving = c.resolveCheckout();
    co_await resolving;
    if (!alive || c._generation != generation) co_return;
  }
  if (action.kind == "app_open_screen") {
    state->_navigate(action);
    co_return;
  }
  auto acting = c.act(action);
  const std::optional<nlohmann::json> result = co_await acting;
  if (!alive || c._generation != generation) co_return;
  if (result && action.kind.starts_with("service_")) {
    auto refreshing = ActiveServicesCacheService::requestRefresh();
    co_await refreshing;
    if (!alive || c._generation != generation) co_return;
  }
  state->_bottom();
}

Task<void> oskelWorkspaceDeviceRun(_OskelWorkspaceState* state, Alive alive, OskelAction action) {
  OskelController& c = oskelController();
  const std::function<bool()> current =
      state->_stillCurrent(alive, MyAPI::captureAccountRequestScope(), false);
  // A protocol switch also needs a signed-in account throughout.
  const bool protocolSwitch = action.kind == "app_set_protocol";
  const std::function<bool()> origin = [current, protocolSwitch] {
    return current() && (!protocolSwitch || MyAPI::auth());
  };
  if (!origin()) co_return;
  // The protocol switch names why it could not run (a plain failure until it says more); the
  // others fail with the default key.
  const auto failureKey = std::make_shared<std::optional<std::string>>();
  if (protocolSwitch) *failureKey = "oskel_protocol_switch_failed";
  OskelController::LocalRun run;
  if (action.kind == "app_vpn_disconnect") {
    run = &runOskelDisconnect;
  } else if (action.kind == "app_vpn_connect") {
    run = [action](std::function<bool()> guard) { return runOskelConnect(action, guard); };
  } else {
    run = [action, failureKey](std::function<bool()> guard) {
      return runOskelSetProtocol(action, guard, failureKey);
    };
  }
  auto acting = c.actLocal(action, run, origin, [failureKey] { return *failureKey; });
  const bool done = co_await acting;
  if (done && origin()) state->_revealNavigation();
}

}  // namespace

void _OskelWorkspaceState::_action(const OskelAction& action) {
  if (action.kind == "app_vpn_disconnect" || action.kind == "app_vpn_connect" ||
      action.kind == "app_set_protocol") {
    spawn(oskelWorkspaceDeviceRun(this, alive(), action), "oskel device action");
    return;
  }
  spawn(oskelWorkspaceConfirmRun(this, alive(), action), "oskel action");
}

}  // namespace quelvo
