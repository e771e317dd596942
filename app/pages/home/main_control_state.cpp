/*
 * Maps engine tunnel statuses to the main control's state and writes that state. A mapped status
 * is held at connecting while an owned connect is in flight, and the setter also keeps the time at
 * which connecting began. The resync reads the engine, drops the answer if its owner is no longer
 * current, rebuilds only when the shown state differs, and then may start a connection wait.
 */
#include "pages/home/main_control_state.h"

#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/tunnel_status.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"

namespace quelvo {

namespace {

constexpr MemberNames<4> kConnectStateNames{"connect", "connecting", "disconnect", "disconnecting"};

}  // namespace

std::string_view connectStateName(ConnectState state) {
  return memberName(kConnectStateNames, state, "disconnect");
}

void MainControlState::setConnectState(ConnectState state) {
  auto& c = ctx_.model().connect;
  // Setting connecting again keeps the first start time, so a repeated call does not restart the
  // clock. Disconnecting leaves the time as it is, and the two settled states clear it.
  if (state == ConnectState::connecting) {
    if (c.connectState != ConnectState::connecting || !c._connectingSince) {
      c._connectingSince = scheduler().wallNow();
    }
  } else if (state != ConnectState::disconnecting) {
    c._connectingSince.reset();
  }
  c.connectState = state;
}

ConnectState MainControlState::_displayedTunnelState(TunnelStatus status) {
  const auto& c = ctx_.model().connect;
  const auto mapped = connectStateFor(status);
  // A status with no mapping leaves the control where it is.
  if (!mapped) return c.connectState;
  // While a connect is in flight, a disconnected reading still shows connecting, and only
  // connected gets through. A missing ownership check counts as owned; one that fails lets the
  // mapped status through.
  if (c._connectInFlight && (!c._connectOwnership || c._connectOwnership()) &&
      status != TunnelStatus::connected) {
    return ConnectState::connecting;
  }
  return *mapped;
}

Task<void> MainControlState::_resyncButtonWithTunnel(OwnerCheck isCurrent) {
  if (!holds(isCurrent)) co_return;
  HomeContext* ctx = &ctx_;
  const auto owner = HomeOwnership::capture(*ctx);
  const auto scope = MyAPI::captureAccountRequestScope();
  auto engine = ctx->enginePtr();
  OwnerCheck current = [owner, scope, ctx, isCurrent] {
    if (!owner.current(*ctx)) return false;
    // The account scope counts only for an owner that was signed in; otherwise the owner and the
    // caller's check decide alone.
    if (owner.signedIn && !scope.isCurrent()) return false;
    return holds(isCurrent);
  };
  const auto read = engine->readStatus(true, [current] { return std::optional<bool>(current()); });
  const TunnelStatus status = co_await read;
  // Ownership is checked again because it may have changed during the read. An unknown status
  // proves nothing about the tunnel, so the control stays.
  if (!current() || status == TunnelStatus::unknown) co_return;
  auto& c = ctx->model().connect;
  engine->trace("switch done: tunnel=" + std::string(tunnelStatusMemberName(status)) +
                ", button=" + std::string(connectStateName(c.connectState)));
  const ConnectState shown = ctx->_displayedTunnelState(status);
  if (shown != c.connectState) ctx->rebuild([&] { ctx->setConnectState(shown); });
  // This runs even when the state did not change, since a control already at connecting may have
  // no wait behind it.
  ctx->_armConnectingWatchdog(current);
}

void MainControlState::_armConnectingWatchdog(OwnerCheck isCurrent) {
  if (isCurrent && !isCurrent()) return;
  auto& c = ctx_.model().connect;
  // A connection wait that is still current already covers this connect, so no second one is
  // spawned.
  if (c._waitingForConnection && c._connectionWaitCurrent && c._connectionWaitCurrent()) return;
  if (c._reconnectingInPlace || c.connectState != ConnectState::connecting) return;
  if (ctx_.engine().configurationApplyCount() >= 1) return;
  spawn(ctx_._waitForConnection({}), "home connection wait");
}

void MainControlState::_reportPowerBlocked(const std::string& reason, const std::string& action) {
  const auto& m = ctx_.model();
  nlohmann::ordered_json props = {{"action", action}, {"reason", reason}};
  if (const auto& s = m.selection._selectedService) props["service_id"] = s->id;
  props["kind"] = std::string(wireName(m.connect._selectedProtocol));
  const auto& daemonError = LinuxDaemonVPNProtocol::lastProtocolsError();
  props["state"] = daemonError.value_or("ok");
  ctx_.seams().sendAppAction("ui_action", std::move(props));
}

Task<void> MainControlState::_showVpnStaysConnectedNotice() {
  auto* context = static_cast<BuildContext*>(ctx_.buildContext());
  if (!context) co_return;
  const auto shown = showAppConfirmDialog(
      *context, tr("connect_on_demand_disconnect_warning_body"), "acknowledge-vpn-stays-connected",
      tr("ok"), tr("connect_on_demand_disconnect_warning_title"), noticeExtras());
  co_await shown;
}

}  // namespace quelvo
