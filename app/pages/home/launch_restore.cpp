/*
 * Brings home in line with the tunnel at launch, then decides whether to connect by itself. The
 * steps run in sequence: stored history and preferences, services, the engine's active service,
 * selection, real tunnel status, automatic connect. The later steps read what the earlier ones
 * wrote into the home model, so their order matters. The status check can also be run alone, and
 * it discards a reading when home, its ownership or the error origin changed while it was waiting.
 * Tasks are static and work on the context, testing that it is alive after waits before they use
 * it again.
 */
#include "pages/home/launch_restore.h"

#include "features/autofix/autofix_trigger.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/update/app_updater.h"

namespace quelvo {

void LaunchRestore::_restoreThenLoad() { spawn(restore(&ctx_), "home launch restore"); }

void LaunchRestore::_checkInitialVpnStatus() { spawn(check(&ctx_), "home status check"); }

Task<void> LaunchRestore::restore(HomeContext* ctx) {
  const Alive alive = ctx->alive();
  auto engine = ctx->enginePtr();
  // Started without waiting, so a slow token request does not hold up the local loads below.
  spawn(MyAPI::ensureFreshToken(), "home launch token");
  const auto history = VpnConnectionHistory::instance().load();
  co_await history;
  const auto pairs = ctx->seams().loadPairSelectionMigration();
  co_await pairs;
  const auto preferred = engine->loadPreferredProtocol();
  co_await preferred;
  if (!alive) co_return;
  // With services already in the model, home can go on at once and refresh them in the background.
  // With none, the load is awaited, because selection and automatic connect need a list.
  if (!ctx->model().services._services.empty()) {
    spawn(ctx->_revalidateActiveServersInBackground(), "home revalidation");
  } else {
    const auto loading = ctx->_loadActiveServers();
    co_await loading;
  }
  const auto restoring = engine->restoreActiveService();
  co_await restoring;
  if (!alive) co_return;
  if (!ctx->model().services._services.empty()) {
    // The selection is settled first, since the protocol is then synced with the selected service.
    ctx->rebuild([&] {
      ctx->_ensureSelectedService();
      ctx->_syncSelectedProtocolWithService();
    });
  }
  // The automatic connect tests connectState, so the real status has to be read before it;
  // otherwise a tunnel already running could be taken for none.
  const auto checking = check(ctx);
  co_await checking;
  if (!alive) co_return;  // the check ends early when home went meanwhile
  const auto autoConnect = autoConnectAtLaunchIfOnDemand(ctx);
  co_await autoConnect;
}

Task<void> LaunchRestore::check(HomeContext* ctx) {
  auto& m = ctx->model();
  if (m.connect._switching) co_return;
  const Alive alive = ctx->alive();
  const auto origin = HomeErrorOrigin::capture();
  const auto owner = HomeOwnership::capture(*ctx);
  auto engine = ctx->enginePtr();
  // Tells whether a result still belongs to the situation it was requested in. The same test goes
  // to the engine for use with the read and is repeated here after the wait.
  const auto current = [ctx, origin, owner] {
    return bool(owner.alive) && origin->isCurrent() && owner.current(*ctx) &&
           !ctx->model().connect._switching;
  };
  const auto read = engine->readStatus(true, [current] { return std::optional<bool>(current()); });
  const TunnelStatus status = co_await read;
  if (!current()) co_return;
  const bool blocked = engine->isKillSwitchBlocked();
  if (!current()) co_return;
  auto& c = m.connect;
  // An unknown reading proves nothing about the tunnel, so the shown state stays and just the kill
  // switch flag is updated.
  if (status == TunnelStatus::unknown) {
    ctx->rebuild([&] { c._killSwitchBlocked = blocked; });
    co_return;
  }
  // Taken before the state changes below, with the service selected at the start of the check as
  // fallback, so a fall can still be recorded against a service.
  const std::optional<std::string> activeId =
      engine->activeServiceId() ? engine->activeServiceId() : owner.selectedServiceId;
  bool fellDown = false;
  bool unexplained = false;
  ctx->rebuild([&] {
    if (!c._switching) {
      const ConnectState before = c.connectState;
      ctx->setConnectState(ctx->_displayedTunnelState(status));
      // Going from connect to disconnect with no connect in flight sets both flags. If a connect
      // is in flight, fellDown alone is set, since that attempt may account for the change.
      fellDown = before != ConnectState::disconnect && c.connectState == ConnectState::disconnect;
      unexplained = fellDown &&
                    (before == ConnectState::connect || before == ConnectState::connecting) &&
                    !c._connectInFlight;
      ctx->_dropSwitchErrorIfTunnelReplaced();
      ctx->_followTunnelStartedBySystem(status);
    }
    c._killSwitchBlocked = blocked;
    if (c.connectState != ConnectState::disconnect && !c._switching) {
      if (const auto p = engine->selectedProtocol()) c._selectedProtocol = *p;
    }
  });
  if (unexplained) spawn(ctx->_resumeUnexplainedOff(), "home unexplained off");
  if (fellDown) {
    // Pooled connections may have been opened through the tunnel that is now gone, so later
    // requests should not reuse them.
    MyAPI::dropPooledConnections();
    AutofixTrigger::recordDisconnected(activeId);
  }
  ctx->_armConnectingWatchdog();
  // An active poll timer means the tunnel is already watched, and a connect in flight is left to
  // its own flow.
  if (c.connectState == ConnectState::connect && !c._tunnelPollTimer.active() &&
      !c._connectInFlight) {
    // A tunnel found up is watched like one home started.
    ctx->_startTunnelSessionHealth();
    // Written when either the id or the protocol is missing, so a complete remembered pair is not
    // overwritten by this check.
    if (activeId && (!VpnDesiredState::serviceId() || !VpnDesiredState::protocol())) {
      const auto remembering = VpnDesiredState::remember(*activeId, c._selectedProtocol);
      co_await remembering;
    }
  }
}

Task<void> LaunchRestore::autoConnectAtLaunchIfOnDemand(HomeContext* ctx) {
  const Alive alive = ctx->alive();
  // Consumed on every launch, whatever follows.
  const auto consuming = AppUpdater::consumeReconnectAfterUpdate();
  const bool afterUpdate = co_await consuming;
  if (!alive) co_return;
  // Requires a tunnel that is down, a signed-in user, a non-empty list and a selected service. It
  // is a function because it is asked again after the setting has been read.
  const auto ready = [ctx] {
    const auto& m = ctx->model();
    return m.connect.connectState == ConnectState::disconnect && MyAPI::auth() &&
           !m.services._services.empty() && m.selection._selectedService;
  };
  if (!ready()) co_return;
  bool onDemand = false;
  // After an update the reconnect is already decided, so the setting is not read and onDemand
  // stays false.
  if (!afterUpdate) {
    const auto reading = KillSwitchSettings::isEnabled();
    onDemand = co_await reading;
    if (!alive) co_return;
  }
  if (!afterUpdate && !onDemand) {
    // This desktop keeps no desired tunnel to restore at launch.
    const auto target = VpnDesiredState::restoreTarget();
    co_await target;
    co_return;
  }
  auto& m = ctx->model();
  // Reading the setting suspends, and the user may have connected, switched or signed out
  // meanwhile.
  if (m.connect._switching || !ready()) co_return;
  auto engine = ctx->enginePtr();
  const VPNProtocolType protocol = m.connect._selectedProtocol;
  // The dereference relies on ready() having just found a selected service.
  if (!engine->canConnect(*m.selection._selectedService, protocol)) co_return;
  const std::string name(memberName(protocol));
  engine->trace(afterUpdate ? "launch: reconnecting after an in-app update (" + name + ")"
                            : "launch: On Demand on and no tunnel, auto-connecting " + name);
  HomeConnectArgs args;
  const auto connecting = ctx->_connect(std::move(args));
  co_await connecting;
}

}  // namespace quelvo
